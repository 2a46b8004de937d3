#pragma once

#include "UpdateManifest.h"

#include <QString>

namespace caddora::update {

// The file work of an installation: staging the archive's program folder after checking it,
// and swapping it into the running program's place with a backup. Blocking; the updater runs
// the staging off the main thread.
namespace UpdateInstall {

// The folder at the top of every update archive, and the name it is staged under.
inline constexpr const char *bundleName = "Caddora Desktop";
// The file inside that folder naming the program, its version and its build.
inline constexpr const char *infoFileName = "Info.json";

struct Staged
{
    QString bundle;        // "<staging folder>/Caddora Desktop"
    QString stagingFolder; // "<updates folder>/<UUID>"
};

// Checks the archive's digest again, extracts it, validates its program folder and copies it
// into a new staging folder under updatesFolder. The extraction is removed on every way out;
// a staging folder made before a failure stays. Throws CaddoraError 5, 6, 7 to 10 or 15, or
// core::FileError.
[[nodiscard]] Staged prepareStagedApp(const UpdateManifest &manifest, const QString &archivePath,
                                      const QString &updatesFolder);

// Throws CaddoraError 7 (no readable Info.json), 8 (another program), 9 (version) or 10 (build).
void validateBundleIdentity(const QString &bundle, const UpdateManifest &manifest);

// Whether the folder is an installed copy of this program (its Info.json names it), the only
// kind of folder an update may replace.
[[nodiscard]] bool isInstalledCopy(const QString &folder);

// "<current>.caddora-old"
[[nodiscard]] QString backupPath(const QString &current);
// Moves current aside, copies staged into its place and drops the backup; on a failed copy the
// old folder is moved back. Throws CaddoraError 13 (could not move aside) or 14 (copy failed).
void swapInStagedApp(const QString &current, const QString &staged);

} // namespace UpdateInstall

} // namespace caddora::update
