#include "settings/applyskin.h"

#include "panel/mainpanel.h"
#include "reminder/programstate.h"
#include "schedule/scheduledatabase.h"
#include "settings/skins.h"
#include "text/gbk.h"
#include "ui/qtext.h"

#include <QLabel>
#include <QLineEdit>

namespace tidelark {

void applySkin(const std::string& gbkName, SkinCaller caller, MainPanel& panel, ProgramState& state,
               ScheduleDatabase& table) {
    if (!isSkinName(gbkName)) {
        return;
    }
    const QString name = fromGbk(gbkName);
    panel.setBackgroundSkin(name);
    state.skinTextColour = skinTextColourFor(gbkName);
    panel.skinEdit->setText(name);
    if (caller == SkinCaller::SettingsWindow) {
        table.goToRecord(1);
        table.writeText(ScheduleDatabase::kSkinField, gbkName);
        QPalette pal = panel.headlineLabel->palette();
        pal.setColor(QPalette::WindowText, state.skinTextColour == gbk("黑色") ? Qt::black : Qt::white);
        panel.headlineLabel->setPalette(pal);
    }
}

} // namespace tidelark
