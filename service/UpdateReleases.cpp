/*
 * Serves update manifests for the normal and beta channels, and the tar.gz archives they link to.
 * handle sends GET paths under the manifest prefix either to answerManifest or to an archive
 * lookup. Both go through archive, which checks releaseFor, packs the install tree with
 * treeEntries and tarGzBytes, and caches the bytes and SHA-256 hex per channel in m_archives. A
 * manifest is given only after setArchiveBase has set a valid base URL, because its link is built
 * from that URL.
 */
#include "UpdateReleases.h"

#include "ZipArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace caddora::service {

namespace {

// archivePrefix lies under manifestPrefix, so handle must test the two manifest paths before it
// treats a path as an archive name.
const QByteArray manifestPrefix = "/tools/desktop/";
const QByteArray archivePrefix = "/tools/desktop/archives/";
const QString topFolder = QStringLiteral("Caddora Desktop");

// Returns the tree's Info.json with version and build overwritten. A missing or unreadable file,
// or one that is not a JSON object, yields an object with only those two keys. The build is stored
// as text, e.g. build 83 becomes "83".
QByteArray infoJson(const QString &tree, const UpdateRelease &release)
{
    QFile file(tree + QStringLiteral("/Info.json"));
    QJsonObject info = file.open(QIODevice::ReadOnly)
                           ? QJsonDocument::fromJson(file.readAll()).object()
                           : QJsonObject();
    info.insert(QStringLiteral("version"), release.version);
    info.insert(QStringLiteral("build"), QString::number(release.build));
    return QJsonDocument(info).toJson();
}

// Lists every entry under tree, hidden and system ones included, with each name placed under
// topFolder, e.g. tree/bin/tool becomes topFolder + "/bin/tool". The top folder's own entry comes
// first. One unreadable regular file makes the whole result an empty list.
QList<ZipEntry> treeEntries(const QString &tree, const UpdateRelease &release)
{
    QList<ZipEntry> entries{{topFolder, {}, ZipEntry::Kind::Folder, {}, 0755}};
    const QDir root(tree);
    QDirIterator it(tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = topFolder + u'/' + root.relativeFilePath(info.filePath());
        // Links are tested before isDir because QFileInfo follows links, so a link to a folder is
        // kept as a link and not stored as an empty folder.
        if (info.isSymLink()) {
            entries.append({name, {}, ZipEntry::Kind::Symlink, info.symLinkTarget(), 0777});
        } else if (info.isDir()) {
            entries.append({name, {}, ZipEntry::Kind::Folder, {}, 0755});
        } else if (root.relativeFilePath(info.filePath()) == QLatin1String("Info.json")) {
            entries.append({name, infoJson(tree, release), ZipEntry::Kind::File, {}, 0644});
        } else {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                return {};
            // Only the owner's execute bit decides the mode, so every regular file becomes 0755 or
            // 0644 whatever its other bits are.
            const bool executable = info.permissions() & QFileDevice::ExeOwner;
            entries.append({name, file.readAll(), ZipEntry::Kind::File, {}, executable ? 0755 : 0644});
        }
    }
    return entries;
}

} // namespace

UpdateReleases::UpdateReleases(QString installTree, UpdateRelease normal, UpdateRelease beta)
    : m_installTree(std::move(installTree))
    , m_normal(std::move(normal))
    , m_beta(std::move(beta))
{}

// Any channel text other than "beta", an unknown one included, resolves to the normal release.
// Nothing is offered when that release's build is 0 or below, or when no install tree was given.
const UpdateRelease *UpdateReleases::releaseFor(const QByteArray &channel) const
{
    const UpdateRelease *release = channel == "beta" ? &m_beta : &m_normal;
    return release->build > 0 && !m_installTree.isEmpty() ? release : nullptr;
}

// The cache key is the channel text as asked, so an unknown name builds and stores its own copy of
// the normal archive. A failed build is not cached and is tried again on the next request. The
// returned pointer is used at once by callers, before any further insert into m_archives.
const UpdateReleases::Archive *UpdateReleases::archive(const QByteArray &channel)
{
    if (const auto it = m_archives.constFind(channel); it != m_archives.cend())
        return &*it;
    const UpdateRelease *release = releaseFor(channel);
    if (!release)
        return nullptr;
    const QByteArray bytes = tarGzBytes(treeEntries(m_installTree, *release));
    if (bytes.isEmpty())
        return nullptr;
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return &*m_archives.insert(channel, Archive{bytes, digest});
}

void UpdateReleases::answerManifest(const QByteArray &channel, const HttpResponderPtr &responder)
{
    const UpdateRelease *release = releaseFor(channel);
    // archive is reached only with a valid base, so no archive is packed for a manifest that could
    // not link to it.
    const Archive *built = release && m_archiveBase.isValid() ? archive(channel) : nullptr;
    if (!built) {
        responder->respondJson(404, {{"detail", "no update is published on this channel"}});
        return;
    }
    // The name carries channel and build, e.g. beta build 83 gives caddora-desktop-beta-83.tar.gz;
    // handle splits it back on '-' to find the channel.
    const QString name = QStringLiteral("caddora-desktop-%1-%2.tar.gz")
                             .arg(QString::fromLatin1(channel), QString::number(release->build));
    // The archive's link goes under "dmg", and min_macos is always sent as JSON null.
    QJsonObject manifest{
        {"version", release->version},
        {"build", release->build},
        {"dmg", m_archiveBase.toString() + QString::fromLatin1(archivePrefix) + name},
        {"sha256", QString::fromLatin1(built->sha256Hex)},
        {"min_macos", QJsonValue::Null},
    };
    if (!release->notes.isEmpty())
        manifest.insert(QStringLiteral("notes"), release->notes);
    responder->respondJson(200, manifest);
}

bool UpdateReleases::handle(const HttpRequest &request, const HttpResponderPtr &responder)
{
    // Returning false lets the caller try other handlers for non-GET requests and for paths
    // outside the prefix.
    if (request.method != "GET" || !request.path.startsWith(manifestPrefix))
        return false;
    if (request.path == manifestPrefix + "latest.json") {
        answerManifest("normal", responder);
        return true;
    }
    if (request.path == manifestPrefix + "beta/latest.json") {
        answerManifest("beta", responder);
        return true;
    }
    if (!request.path.startsWith(archivePrefix))
        return false;
    // "caddora-desktop-<channel>-<build>.tar.gz"
    const QList<QByteArray> parts = request.path.mid(archivePrefix.size()).split('-');
    // For "caddora-desktop-beta-83.tar.gz" the split gives caddora, desktop, beta and 83.tar.gz,
    // so part 2 is the channel. The build part is not compared, so any number serves that
    // channel's current archive.
    const Archive *built = parts.size() == 4 ? archive(parts[2]) : nullptr;
    if (!built)
        responder->respondJson(404, {{"detail", "not found"}});
    else
        responder->respond(200, built->bytes, "application/gzip");
    return true;
}

} // namespace caddora::service
