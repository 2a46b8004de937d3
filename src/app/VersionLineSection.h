#pragma once

#include "PreferencesSection.h"

namespace caddora::app {

// The settings form's closing section: only "Caddora Desktop <version> (<build>)".
class VersionLineSection : public PreferencesSection
{
    Q_OBJECT
public:
    explicit VersionLineSection(QWidget *parent = nullptr);
};

} // namespace caddora::app
