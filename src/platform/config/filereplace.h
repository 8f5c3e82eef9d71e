#pragma once

#include <QByteArray>

namespace tavolen {

enum class ReplaceResult {
  Done,
  CannotCreate,  // the file may not be written, its links lead nowhere, or no new
                 // file with its owner and group can be made beside it
  CannotWrite,   // writing or naming the new file failed (disk full, ...)
};

// Replaces the file at target with bytes, so that it is either the old file
// or the new one whole, also after a crash. A file that exists and that this
// process may not write is left alone. The new file takes the old one's
// permissions, owner and group; where it cannot keep the owner and group,
// the old file is left alone. A symbolic link stays and the file its chain
// of links ends at is written, made if it does not exist yet; a loop fails.
// A new file that a crashed writer left beside the target is removed by the
// next write.
ReplaceResult ReplaceFile(QByteArray target, const QByteArray &bytes);

}  // namespace tavolen
