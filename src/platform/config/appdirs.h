#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Where the program keeps its per-user files, named after the application
// name.
namespace tavolen {

// Installs the hook that yields the application name; nullptr restores the
// default, QCoreApplication::applicationName().
void SetOnGetApplicationName(QString (*callback)());

// The hook's value while one is installed, else the default.
QString ApplicationName();

// The per-user configuration folder, ending in "/": the XDG configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) followed by the application name;
// the program's own folder when neither variable names a folder.
QString GetAppConfigDir();

// GetAppConfigDir() followed by the application name and ".cfg".
QString GetAppConfigFile();

// Creates the folder with every missing level; true when it exists afterwards.
bool ForceDirectories(const QString &dir);

// File names as the file system holds them. A byte that is not part of
// valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF and goes back to the
// same byte, so a name from the environment names the same file whatever
// its bytes (QFile::decodeName would replace them and name another file).
QString FileNameFromBytes(const QByteArray &bytes);
QByteArray FileNameToBytes(QStringView name);

// The length of the valid UTF-8 sequence that starts at text (at most size
// bytes), or 0 when none does: no overlong forms, surrogates or code points
// beyond U+10FFFF.
int Utf8SequenceLength(const char *text, qsizetype size);

}  // namespace tavolen
