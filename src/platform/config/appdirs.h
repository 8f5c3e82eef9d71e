#pragma once

#include <QString>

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

}  // namespace tavolen
