#pragma once

#include "ExportSettings.h"
#include "ExportWidgets.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace caddora::ui {
class ElidedLabel;
}

namespace caddora::export_tab {

class ExportTabContext;

// The Options card: output folder, overwrite, loudness, page markers, the head plop cut and
// the output name. Every control writes the tab's state and saves its key the moment it
// changes; the card redraws from the state and the model.
class OptionsCard : public ExportCard
{
    Q_OBJECT
public:
    explicit OptionsCard(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] QCheckBox *overwriteBox() const { return m_overwrite; }
    [[nodiscard]] QCheckBox *normalizeBox() const { return m_normalize; }
    [[nodiscard]] QCheckBox *pageMarkersBox() const { return m_pageMarkers; }
    [[nodiscard]] QCheckBox *removePlopBox() const { return m_removePlop; }
    [[nodiscard]] QLineEdit *framesField() const { return m_frames; }
    [[nodiscard]] QLabel *cutText() const { return m_cut; }
    [[nodiscard]] QComboBox *nameSourcePicker() const { return m_nameSource; }
    [[nodiscard]] QLineEdit *prefixField() const { return m_prefix; }
    [[nodiscard]] QLineEdit *suffixField() const { return m_suffix; }
    [[nodiscard]] ui::ElidedLabel *outputFolder() const { return m_outputDir; }
    [[nodiscard]] QLabel *frameRate() const { return m_rate; }

private:
    QLayout *buildFolderRow();
    QLayout *buildPlopRow();
    QLayout *buildNameRow();
    QCheckBox *switchBox(const QString &text, bool ExportViewState::*field, const QString &key);
    QLineEdit *textBox(const QString &placeholder, QString ExportViewState::*field,
                       const QString &key);
    void render();

    ExportTabContext &m_context;
    ui::ElidedLabel *m_outputDir;
    QCheckBox *m_overwrite = nullptr;
    QCheckBox *m_normalize = nullptr;
    QCheckBox *m_pageMarkers = nullptr;
    QLabel *m_rate;
    QCheckBox *m_removePlop;
    QLineEdit *m_frames;
    QLabel *m_cut;
    QComboBox *m_nameSource;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_suffix = nullptr;
};

} // namespace caddora::export_tab
