// Launch arguments ("-key value") override the user's settings for one run: any argument list
// gives the last value of each key, and the typed readers never fail on it.

#include "FuzzSupport.h"

#include "UserDefaults.h"

#include <QTemporaryDir>

using caddora::core::UserDefaults;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir home;
    UserDefaults::standard().setStoragePath(home.filePath(QStringLiteral("defaults.ini")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    caddora::fuzz::FuzzInput input(data, size);
    QStringList arguments{QStringLiteral("caddora-desktop")};
    while (!input.atEnd())
        arguments.append(QString::fromUtf8(input.takeField()));

    UserDefaults &defaults = UserDefaults::standard();
    defaults.setLaunchArguments(arguments);
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument.size() < 2 || argument[0] != u'-' || argument[1] == u'-')
            continue;
        const QString key = argument.mid(1);
        (void)defaults.optionalBool(key);
        (void)defaults.integer(key);
        (void)defaults.real(key);
        const std::optional<QString> value = defaults.string(key);
        FUZZ_CHECK(value.has_value());
        ++i;
    }
    defaults.clearLaunchArguments();
    return 0;
}
