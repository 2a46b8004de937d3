/*
 * Builds the channel-name table once and answers a channel count with its family or with numbered
 * names.
 */
#include "MonoFamilies.h"

namespace caddora::convert::MonoFamilies {

const QList<QStringList> &families()
{
    static const QList<QStringList> table = [] {
        // Every family from six channels up begins with these six names.
        const QStringList six{"L", "R", "C", "LFE", "Ls", "Rs"};
        const QStringList eight = six + QStringList{"Lss", "Rss"};
        const QStringList ten = eight + QStringList{"TFL", "TFR"};
        const QStringList twelve = ten + QStringList{"TBL", "TBR"};
        // The two largest put the front centre pair before the side surrounds.
        const QStringList fourteen =
            six + QStringList{"FLC", "FRC", "Lss", "Rss", "TFL", "TFR", "TBL", "TBR"};
        const QStringList sixteen = fourteen + QStringList{"TSL", "TSR"};
        // Families are kept in ascending channel count.
        return QList<QStringList>{{"L", "R"}, six, eight, ten, twelve, fourteen, sixteen};
    }();
    return table;
}

QStringList splitSuffixes(qint64 channels)
{
    for (const QStringList &family : families()) {
        if (family.size() == channels)
            return family;
    }
    QStringList names;
    // Example: 3 channels have no family and give CH01, CH02, CH03; 0 or a negative count gives an
    // empty list.
    for (qint64 n = 1; n <= channels; ++n)
        names.append(QString::asprintf("CH%02lld", static_cast<long long>(n)));
    return names;
}

} // namespace caddora::convert::MonoFamilies
