#pragma once

#include <QString>

namespace orvane {

// The per-user data folder, <data location>/<company>/<product> with the names of the version resource
// (product_identity.h), the same on every platform and whatever the running program calls itself; created
// on first use. It holds the
// catalogue (playlist addresses with credentials) and the sealing key, so off Windows it is kept at mode
// 0700, narrowed again when an older start left it wider.
QString appDataDir();

// The per-user cache folder, named the same way (kept private too: cached entries record full addresses).
QString appCacheDir();

// Moves the data and cache folders of the former name ("Orvane/Orvane Player") to the current one, once:
// only when the current folder does not exist yet. Called at start before anything opens the catalogue.
void moveLegacyAppFolders();

// Creates `path` and its missing parents; the last folder is made private to the user (0700 off Windows).
// False when the folder cannot be had.
bool makePrivateDir(const QString &path);

// Narrows an existing file to the user alone (0600 off Windows); a missing file is left alone.
void makePrivateFile(const QString &path);

// The catalogue file and its SQLite companions (-wal, -shm, -journal): each present one becomes private.
// Called right after the open, before WAL mode creates its files; SQLite gives those the mode of the
// main file.
void makeDatabaseFilesPrivate(const QString &databasePath);

} // namespace orvane
