#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QFileDialog;
class QWidget;

namespace caddora::ui::FileChooser {

// Where a file chooser opens: the folder last used in any chooser of this run while it still
// exists, otherwise the user's home folder; never the program's working directory.
[[nodiscard]] QString startFolder();
// Notes the folder of a chosen file, or a chosen folder itself, as the last folder used.
void remember(const QString &chosen);
// Opens the panel in startFolder() and remembers what the user confirms in it.
void prepare(QFileDialog &panel);

// A modal panel for several files of the filter; nothing when cancelled.
[[nodiscard]] QList<QUrl> chooseFiles(QWidget *parent, const QString &message,
                                      const QString &filter);
// A modal panel for one existing file of the filter; none when cancelled.
[[nodiscard]] std::optional<QString> chooseFile(QWidget *parent, const QString &message,
                                                const QString &filter);
// A modal panel for one folder; none when cancelled.
[[nodiscard]] std::optional<QUrl> chooseFolder(QWidget *parent, const QString &message);

} // namespace caddora::ui::FileChooser
