#pragma once

#include "ExportWidgets.h"
#include "Preflight.h"

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace caddora::ui {
class ElidedLabel;
}

namespace caddora::export_tab {

class ExportTabContext;

// How the ticked markers stand before an export: how many are ready, up to five that need
// attention with the way to confirm their picture timing or select them, and the names the
// export would write.
class PreflightCard : public ExportCard
{
    Q_OBJECT
public:
    explicit PreflightCard(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] QList<exporting::NuendoMarker> tickedMarkers() const;
    [[nodiscard]] QList<Preflight::Problem> problems() const;
    [[nodiscard]] QStringList plannedNamePreview() const;

private:
    [[nodiscard]] QStringList plannedNamePreview(const QList<exporting::NuendoMarker> &ticked) const;
    void render();
    void renderProblems(const QList<Preflight::Problem> &problems);
    QWidget *problemRow(const Preflight::Problem &problem);
    void confirmTiming(const QSet<QString> &ids);
    void select(const QString &id);

    ExportTabContext &m_context;
    QLabel *m_counts;
    QLabel *m_attention;
    QPushButton *m_confirmAll;
    ui::ElidedLabel *m_preview;
    QWidget *m_problems;
    QVBoxLayout *m_problemRows;
    // What the listed rows show (id, reason, whether they offer Confirm); none before the first.
    struct ListedProblem
    {
        QString id;
        QString reason;
        bool needsReview = false;
        bool operator==(const ListedProblem &) const = default;
    };
    std::optional<QList<ListedProblem>> m_listed;
};

} // namespace caddora::export_tab
