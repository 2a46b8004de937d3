#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <functional>

namespace caddora::web {

// The one place every drop target of the window hands dropped files to while a web tab may be
// shown: it passes them to the page that is shown and ignores the same files for the same tab
// again within two seconds, so a drop that reaches several targets is delivered once. It also
// holds whether a file drag hovers over a web tab. Main thread only.
class DropRouter : public QObject
{
    Q_OBJECT
public:
    // The dropped file URLs and the drop point (window coordinates, or (0, 0) when unknown).
    using Handler = std::function<void(const QList<QUrl> &, const QPointF &)>;
    // Milliseconds since the epoch; the wall clock unless a test sets another.
    using Clock = std::function<qint64()>;

    static DropRouter &shared();
    DropRouter();

    Handler correctionHandler;
    Handler cinemaHandler;
    bool correctionActive = true;
    bool cinemaActive = false;
    bool webTabActive = true;

    [[nodiscard]] bool dragTargeted() const { return m_dragTargeted; }
    // Writes and signals only a real change.
    void setDragTargeted(bool targeted);

    void route(const QList<QUrl> &urls, const QPointF &dropPoint);

    [[nodiscard]] static QString fingerprint(const QList<QUrl> &urls, bool cinemaActive);
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void dragTargetedChanged(bool targeted);

private:
    bool m_dragTargeted = false;
    QString m_lastFingerprint;
    qint64 m_lastRouteTime;
    Clock m_clock;
};

} // namespace caddora::web
