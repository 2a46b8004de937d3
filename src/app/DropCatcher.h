#pragma once

#include "FileDropTarget.h"

namespace caddora::app {

// The drop target of the main window's whole tab area: it takes file drags everywhere in the
// wrapped content that no nested drop target claims, reports a drag entering and leaving, and
// hands the dropped file URLs to its drop action. Drags without file URLs pass it by.
class DropCatcher : public ui::FileDropTarget
{
    Q_OBJECT
public:
    explicit DropCatcher(QWidget *content, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *content() const { return m_content; }

protected:
    void fileDragEntered() override;
    void filesDropping(qsizetype count) override;

private:
    QWidget *m_content;
};

} // namespace caddora::app
