#pragma once

#include <QByteArray>

namespace tavolen {

enum class ReplaceResult {
  Done,
  CannotCreate,  // the file may not be written, or no new file can be made beside it
  CannotWrite,   // writing or naming the new file failed (disk full, ...)
};

// Replaces the file at target with bytes, so that it is either the old file
// or the new one whole, also after a crash. A file that exists and that this
// process may not write is left alone. The new file takes the old one's
// permissions and, where allowed, its owner; a symbolic link stays and its
// target is replaced. A new file that a crashed writer left beside the
// target is removed by the next write.
ReplaceResult ReplaceFile(QByteArray target, const QByteArray &bytes);

}  // namespace tavolen
