#pragma once

#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace caddora::export_tab {

class ExportTabContext;

// Where the user settles the master WAV of one range marker: the ranked candidate files with
// their confidence, reasons, embedded timecode and length, each with "Use"; "Choose file…",
// "Rescan" and "Dismiss". A search for the marker starts when the sheet opens, unless one ran
// already. Every action that closes the sheet clears the tab's audioPickMarkerID.
class AudioPickSheet : public QDialog
{
    Q_OBJECT
public:
    AudioPickSheet(ExportTabContext &context, QString markerID, QWidget *parent = nullptr);

    [[nodiscard]] const QString &markerID() const { return m_markerID; }

    void use(qsizetype index);
    void chooseFile();
    void rescan();
    void dismiss();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    [[nodiscard]] QWidget *suggestionList();
    void search();
    void closeSheet();

    ExportTabContext &m_context;
    const QString m_markerID;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_layout;
    bool m_searched = false;
};

// The file panel for a marker's master WAV; the chosen file is attached and logged. A cancelled
// panel changes nothing.
void pickAudioFile(ExportTabContext &context, const QString &markerID, QWidget *parent);

} // namespace caddora::export_tab
