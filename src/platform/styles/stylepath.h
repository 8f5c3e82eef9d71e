#pragma once

#include <QString>

// Where the style files lie: the folder "Styles/" beside the program. On this
// platform "/" is the only path delimiter; "\" and ":" are ordinary
// characters of a file name.
namespace tavolen {

inline constexpr char kStyleFolder[] = "Styles/";
inline constexpr char kStyleExtension[] = ".orcastyle";

// The folder of the program file at programPath, with its trailing "/";
// empty when the path holds no "/".
QString AppDirOf(const QString &programPath);
// AppDirOf() of the running program's real executable.
QString AppDir();

// Whether the last of the characters "." and "/" in name is a "."; a "." at
// the start or the end counts.
bool HasExtension(const QString &name);

// The style file of name beside the program at programPath: ".orcastyle" is
// appended when name has no extension. Letter case is kept, and whether the
// file exists is not tested.
QString StylePathOf(const QString &programPath, const QString &name);
// StylePathOf() of the running program.
QString StylePath(const QString &name);

}  // namespace tavolen
