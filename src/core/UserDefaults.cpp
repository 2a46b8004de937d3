/*
 * Reads and writes user settings in an INI file, with launch-argument overrides that value()
 * consults first and that are never stored. One mutex guards the overrides, the path and the
 * lazily opened QSettings. The typed getters all go through value(), so an override, always text,
 * is parsed the same way as a stored value. Writers emit changed after releasing the lock.
 */
#include "UserDefaults.h"

#include "Blanks.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace caddora::core {

namespace {
QString defaultStoragePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Caddora/CaddoraDesktop.conf");
}
} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *instance = new UserDefaults; // lives until the process ends
    return *instance;
}

UserDefaults::UserDefaults() = default;
UserDefaults::~UserDefaults() = default;

void UserDefaults::setLaunchArguments(const QStringList &arguments)
{
    QHash<QString, QString> overrides;
    // Starts at 1 to skip the program and stops one short of the end, so a trailing "-key" with no
    // value is ignored.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Example: program -autoConvert YES --verbose -x gives autoConvert=YES; "--verbose" is
        // skipped and "-x" has no value after it.
        if (arg.size() > 1 && arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QLatin1String("--"))) {
            overrides.insert(arg.mid(1), arguments.at(i + 1));
            ++i;
        }
    }
    QMutexLocker lock(&m_mutex);
    m_overrides = std::move(overrides);
}

void UserDefaults::clearLaunchArguments()
{
    QMutexLocker lock(&m_mutex);
    m_overrides.clear();
}

void UserDefaults::setStoragePath(const QString &iniPath)
{
    QMutexLocker lock(&m_mutex);
    // Dropping the store makes the next settings() call open the new file.
    m_settings.reset();
    m_path = iniPath;
}

QString UserDefaults::storagePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path.isEmpty() ? defaultStoragePath() : m_path;
}

// Callers must hold m_mutex; the store is opened on first use, and its folder is created then.
QSettings &UserDefaults::settings() const
{
    if (!m_settings) {
        const QString path = m_path.isEmpty() ? defaultStoragePath() : m_path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *m_settings;
}

bool UserDefaults::contains(const QString &key) const
{
    return value(key).isValid();
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    if (const auto it = m_overrides.constFind(key); it != m_overrides.constEnd())
        return *it;
    return settings().value(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant v = value(key);
    // Lists and maps count as absent, even where QVariant could turn them into text.
    if (!v.isValid() || !v.canConvert<QString>() || v.typeId() == QMetaType::QStringList
        || v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap)
        return std::nullopt;
    return v.toString();
}

std::optional<QString> UserDefaults::nonBlankString(const QString &key) const
{
    std::optional<QString> text = string(key);
    if (!text || isBlank(*text))
        return std::nullopt;
    return text;
}

std::optional<bool> UserDefaults::parseBool(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Numbers count only as 0 or 1: an integer 2 gives nullopt, not true.
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        const qlonglong n = v.toLongLong();
        if (n == 0 || n == 1)
            return n == 1;
        return std::nullopt;
    }
    // Everything else, overrides included, is compared as trimmed lower-case text: " Yes " gives
    // true.
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("yes") || s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("no") || s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<bool> UserDefaults::optionalBool(const QString &key) const
{
    return parseBool(value(key));
}

bool UserDefaults::boolValue(const QString &key, bool fallback) const
{
    return optionalBool(key).value_or(fallback);
}

std::optional<qint64> UserDefaults::integer(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    // Every other type is read through its text: an override " 42 " gives 42, while "4.5" gives
    // nullopt.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> UserDefaults::real(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringList(const QString &key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::QStringList:
        return v.toStringList();
    case QMetaType::QString:
        return QStringList{v.toString()};
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &item : v.toList()) {
            // One non-text item makes the whole list absent.
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            list.append(item.toString());
        }
        return list;
    }
    default:
        return std::nullopt;
    }
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    {
        QMutexLocker lock(&m_mutex);
        settings().setValue(key, value);
        // Synced at once, so the INI file holds the value before changed is emitted.
        settings().sync();
    }
    // Emitted after the lock is released, so a slot may call value() without blocking on the same
    // mutex.
    Q_EMIT changed(key);
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        settings().remove(key);
        settings().sync();
    }
    Q_EMIT changed(key);
}

} // namespace caddora::core
