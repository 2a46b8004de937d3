#pragma once

#include "ExportWidgets.h"
#include "NuendoTrack.h"

#include <QList>

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace caddora::export_tab {

class ExportTabContext;

// The tracks card: which audio track of the project carries the finished mix. A row of the
// list or a typed name becomes the model's track preference, is remembered under
// "nprMasterTrack" and matches the master audio again.
class TracksCard : public ExportCard
{
    Q_OBJECT
public:
    explicit TracksCard(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] QListWidget *list() const { return m_list; }
    [[nodiscard]] QLineEdit *nameField() const { return m_name; }

    // The list's choice: a track's name, or none for "Auto — name match".
    static void chooseTrack(ExportTabContext &context, const std::optional<QString> &track);
    // Puts the chosen row in force.
    static void applyTrackSelection(ExportTabContext &context);
    // Puts the typed name in force (Return in the name field).
    static void applyMasterTrackInput(ExportTabContext &context);

private:
    void refresh();
    void rowChosen();
    void fillList(const QList<exporting::NuendoTrack> &tracks);
    void selectRow(const std::optional<QString> &track);

    ExportTabContext &m_context;
    QListWidget *m_list;
    QLineEdit *m_name;
    QLabel *m_status;
    QList<exporting::NuendoTrack> m_shownTracks;
    bool m_filling = false;
};

} // namespace caddora::export_tab
