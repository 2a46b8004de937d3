/*
 * Builds the card's three rows (output folder with its switches, the head plop cut, the output
 * name) and keeps them in step with the tab's shared ExportViewState. Each control writes its
 * field of the state on a user action, saves a key in the defaults where it has one, and calls
 * notifyStateChanged. followChanges brings every change, from this card or elsewhere, back to
 * render(), which sets every control from the state and the model. The build functions must run
 * before render(), since several controls they create start out null.
 */
#include "OptionsCard.h"

#include "ElidedLabel.h"
#include "ExportTabContext.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "ExportNaming.h"
#include "ProjectOpening.h"
#include "TextStyle.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

namespace {

QLabel *text(const QString &text, const QColor &color)
{
    return ui::TextStyle::label(text, 11, color);
}

QLineEdit *textField(const QString &placeholder, int width)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(width);
    ui::TextStyle::setFont(field, 11);
    return field;
}

// Calls setText only when the text differs, because setText moves the cursor to the end. After the
// user's own edit the state already equals the field, so render() leaves the cursor where it was.
void setTextKeepingCursor(QLineEdit *field, const QString &value)
{
    if (field->text() != value)
        field->setText(value);
}

} // namespace

OptionsCard::OptionsCard(ExportTabContext &context, QWidget *parent)
    : ExportCard(parent)
    , m_context(context)
    , m_outputDir(new ui::ElidedLabel(Qt::ElideMiddle))
    , m_rate(ui::TextStyle::label(QString(), 11, Caddora::ink(), QFont::DemiBold))
    , m_removePlop(new QCheckBox(QStringLiteral("Cut head plop / pip")))
    , m_frames(textField(QStringLiteral("frames"), 56))
    , m_cut(ui::TextStyle::label(QString(), 10, Caddora::accentInk()))
    , m_nameSource(new QComboBox)
{
    setObjectName(QStringLiteral("optionsCard"));
    content()->setSpacing(6);
    content()->addLayout(buildFolderRow());
    content()->addLayout(buildPlopRow());
    content()->addLayout(buildNameRow());

    // render() runs on each change of the tab's state. It is connected only here, after the rows
    // exist, because it reads m_overwrite, m_prefix and the others that the build functions
    // assign.
    m_context.followChanges(this, [this] { render(); });
    render();
}

// Makes a check box bound to one bool of the state through a pointer to member, so each switch
// needs only its field and its defaults key.
QCheckBox *OptionsCard::switchBox(const QString &title, bool ExportViewState::*field,
                                  const QString &key)
{
    auto *box = new QCheckBox(title);
    ui::TextStyle::setFont(box, 11);
    // Only the user's click: the state is the source, render() only mirrors it.
    connect(box, &QCheckBox::clicked, this, [this, field, key](bool on) {
        m_context.state().*field = on;
        m_context.defaults().setValue(key, on);
        m_context.notifyStateChanged();
    });
    return box;
}

QLineEdit *OptionsCard::textBox(const QString &placeholder, QString ExportViewState::*field,
                                const QString &key)
{
    QLineEdit *box = textField(placeholder, 110);
    // Saved on every edit, exactly as typed.
    connect(box, &QLineEdit::textEdited, this, [this, field, key](const QString &typed) {
        m_context.state().*field = typed;
        m_context.defaults().setValue(key, typed);
        m_context.notifyStateChanged();
    });
    return box;
}

QLayout *OptionsCard::buildFolderRow()
{
    ui::TextStyle::setFont(m_outputDir, 11);
    ui::TextStyle::setTextColor(m_outputDir, Caddora::muted());
    m_outputDir->setReadableMinimum(14);
    // A long path gives way to the switches.
    m_outputDir->setMaximumWidth(320);
    QPushButton *choose =
        outlineButton(QStringLiteral("Choose…"), [this] { chooseOutput(m_context, window()); });
    choose->setObjectName(QStringLiteral("chooseOutput"));
    m_overwrite = switchBox(QStringLiteral("Overwrite"), &ExportViewState::overwrite,
                            ExportKeys::overwrite);
    m_normalize = switchBox(QStringLiteral("Normalize audio (−14 LUFS · −1 dB TP)"),
                            &ExportViewState::normalize, ExportKeys::normalize);
    m_pageMarkers = switchBox(QStringLiteral("Show page markers"),
                              &ExportViewState::showPageMarkers, ExportKeys::showPageMarkers);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(microLabel(QStringLiteral("Options")));
    row->addWidget(text(QStringLiteral("Output dir"), Caddora::ink()));
    row->addWidget(m_outputDir);
    row->addWidget(choose);
    row->addWidget(m_overwrite);
    row->addWidget(m_normalize);
    row->addWidget(m_pageMarkers);
    row->addStretch(1);
    return row;
}

QLayout *OptionsCard::buildPlopRow()
{
    ui::TextStyle::setFont(m_removePlop, 11);
    m_removePlop->setObjectName(QStringLiteral("removePlop"));
    // The user's own choice is remembered; the rate default of a new project is not a choice.
    connect(m_removePlop, &QCheckBox::clicked, this, [this](bool on) {
        m_context.state().removePlop = on;
        // Saves only that a choice was made. applyPlopSetting saves the box's value itself, and
        // openProject reads this flag so that a project's frame rate no longer decides the box.
        m_context.defaults().setValue(ExportKeys::removePlopSet, true);
        // Pushes the cut into the model, clamped to 0…maxPlopFrames, and logs what will be cut.
        applyPlopSetting(m_context);
        m_context.notifyStateChanged();
    });
    m_frames->setObjectName(QStringLiteral("plopFrames"));
    // Accepts an optional minus and up to nine digits, so "" and "-" may stand in the field while
    // typing. Negatives reach the state and are clamped to 0 only by applyPlopSetting.
    m_frames->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")),
                                        m_frames));
    connect(m_frames, &QLineEdit::textEdited, this, [this](const QString &typed) {
        bool ok = false;
        const qint64 frames = typed.toLongLong(&ok);
        // An unparsable text ("" or "-") leaves the state as it was. A text with the same value,
        // such as "07" after "7", changes and logs nothing.
        if (!ok || frames == m_context.state().plopFrames)
            return;
        m_context.state().plopFrames = frames;
        applyPlopSetting(m_context);
        m_context.notifyStateChanged();
    });

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(text(QStringLiteral("Frame rate"), Caddora::muted()));
    row->addWidget(m_rate);
    row->addWidget(m_removePlop);
    row->addWidget(m_frames);
    row->addWidget(m_cut);
    row->addStretch(1);
    return row;
}

QLayout *OptionsCard::buildNameRow()
{
    m_nameSource->setObjectName(QStringLiteral("nameSource"));
    m_nameSource->setFixedWidth(150);
    ui::TextStyle::setFont(m_nameSource, 11);
    // Items go in the order of allNameSources, which the activated handler relies on to map an
    // index back to its source. Each item's data is its raw value, which is how render() finds it.
    for (NameSource source : allNameSources)
        m_nameSource->addItem(label(source), rawValue(source));
    // activated fires on the user's pick alone, so setCurrentIndex in render() does not come back
    // here.
    connect(m_nameSource, &QComboBox::activated, this, [this](int index) {
        const NameSource source = allNameSources[index];
        if (source == m_context.state().nameSource)
            return;
        m_context.state().nameSource = source;
        m_context.defaults().setValue(ExportKeys::nameSource, rawValue(source));
        m_context.notifyStateChanged();
    });
    m_prefix = textBox(QStringLiteral("prefix"), &ExportViewState::namePrefix,
                       ExportKeys::namePrefix);
    m_prefix->setObjectName(QStringLiteral("namePrefix"));
    m_suffix = textBox(QStringLiteral("suffix"), &ExportViewState::nameSuffix,
                       ExportKeys::nameSuffix);
    m_suffix->setObjectName(QStringLiteral("nameSuffix"));

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(microLabel(QStringLiteral("Output name")));
    row->addWidget(m_nameSource);
    row->addWidget(text(QStringLiteral("Prefix"), Caddora::muted()));
    row->addWidget(m_prefix);
    row->addWidget(text(QStringLiteral("Suffix"), Caddora::muted()));
    row->addWidget(m_suffix);
    row->addStretch(1);
    return row;
}

void OptionsCard::render()
{
    const ExportViewState &state = m_context.state();
    const exporting::NuendoExportModel &model = m_context.model();
    // Without a chosen folder the label names the default place instead of staying empty.
    m_outputDir->setFullText(state.outputDir.value_or(QStringLiteral("(next to project / EXPORTS)")));
    m_overwrite->setChecked(state.overwrite);
    m_normalize->setChecked(state.normalize);
    m_pageMarkers->setChecked(state.showPageMarkers);
    m_rate->setText(projectRateDisplay(state.projectURL, model.frameRate(), m_context.parseResult()));
    m_removePlop->setChecked(state.removePlop);
    m_frames->setVisible(state.removePlop);
    bool whole = false;
    // Rewrites the field only when it does not already read the state's value. With state 12, a
    // field reading "12" is left alone, and a new value of 24 from elsewhere replaces it. A
    // focused field reading "-" or "" is left for the user to finish.
    const qint64 shown = m_frames->text().toLongLong(&whole);
    // A field being typed in may read "" or "-" for a moment.
    if (!(whole && shown == state.plopFrames) && !(m_frames->hasFocus() && !whole))
        m_frames->setText(QString::number(state.plopFrames));
    // Shows the model's cut in seconds, e.g. 1500 ms as "= 1.50 s cut…". It appears only with the
    // box ticked and at least one frame in the model, so a value clamped to 0 hides it.
    m_cut->setText(QString::asprintf("= %.2f s cut from audio + marker",
                                     double(model.headPlopMs()) / 1000.0));
    m_cut->setVisible(state.removePlop && model.headPlopFrames() >= 1);
    // findData matches the state's raw value to an item; a value with no item gives -1, and the
    // box then shows no selection.
    m_nameSource->setCurrentIndex(m_nameSource->findData(rawValue(state.nameSource)));
    setTextKeepingCursor(m_prefix, state.namePrefix);
    setTextKeepingCursor(m_suffix, state.nameSuffix);
}

} // namespace caddora::export_tab
