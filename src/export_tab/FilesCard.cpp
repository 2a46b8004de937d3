/*
 * Shows the open project's file name, buttons to choose a project, pick a media folder or close
 * the project, and one info line drawn from the engine's last parse answer. The buttons hand their
 * work to chooseProject, chooseMedia and closeProject with the context and, for the first two, the
 * window as the panel's parent. render redraws from the view state and the engine and is tied to
 * both change signals, so a new project or a new parse result shows at once.
 */
#include "FilesCard.h"

#include "ElidedLabel.h"
#include "ExportTabContext.h"
#include "NuendoEngineManager.h"
#include "ProjectOpening.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

FilesCard::FilesCard(ExportTabContext &context, QWidget *parent)
    : ExportCard(parent)
    , m_context(context)
    , m_project(new ui::ElidedLabel(Qt::ElideMiddle))
    , m_info(detailLabel())
{
    setObjectName(QStringLiteral("filesCard"));
    ui::TextStyle::setFont(m_project, 12);
    ui::TextStyle::setTextColor(m_project, Caddora::muted());
    m_project->setContentsMargins(0, 2, 0, 2);
    m_project->setReadableMinimum(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *choose = outlineButton(QStringLiteral("Choose Project"),
                                 [this] { chooseProject(m_context, window()); });
    choose->setObjectName(QStringLiteral("chooseProject"));
    auto *media = outlineButton(QStringLiteral("Media Folder…"),
                                [this] { chooseMedia(m_context, window()); });
    media->setObjectName(QStringLiteral("chooseMedia"));
    auto *close = outlineButton(QStringLiteral("Close Project"),
                                [this] { closeProject(m_context); });
    close->setObjectName(QStringLiteral("closeProject"));
    buttons->addWidget(choose);
    buttons->addWidget(media);
    buttons->addWidget(close);
    buttons->addStretch(1);

    content()->addWidget(microLabel(QStringLiteral("Files")));
    content()->addWidget(m_project);
    content()->addLayout(buttons);
    content()->addWidget(m_info);

    connect(&m_context, &ExportTabContext::stateChanged, this, &FilesCard::render);
    connect(&m_context.engine(), &exporting::NuendoEngineManager::stateChanged, this,
            &FilesCard::render);
    render();
}

QString FilesCard::projectLine() const
{
    return m_project->fullText();
}

QString FilesCard::infoLine() const
{
    // A hidden info line reads as empty, matching what the user sees.
    return m_info->isHidden() ? QString() : m_info->text();
}

void FilesCard::render()
{
    const std::optional<QString> &project = m_context.state().projectURL;
    m_project->setFullText(
        project ? ui::TextStyle::shownName(project->mid(project->lastIndexOf(u'/') + 1))
                : QStringLiteral("No project loaded — choose a .npr file"));
    const std::optional<QString> info = projectInfoLine(m_context.parseResult());
    m_info->setText(info.value_or(QString()));
    // The info line is hidden whenever projectInfoLine gives none, and infoLine then reads as
    // empty.
    m_info->setVisible(info.has_value());
}

} // namespace caddora::export_tab
