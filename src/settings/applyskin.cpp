/*
 * Puts a named skin on the main panel: the background, the text colour kept in the program state,
 * and the name in the skin edit box. Only the settings window also writes the name to the table
 * and recolours the headline; at start-up the result is always true.
 */
#include "settings/applyskin.h"

#include "panel/mainpanel.h"
#include "program/programstate.h"
#include "settings/skins.h"
#include "store/scheduledatabase.h"
#include "text/gbk.h"
#include "ui/qtext.h"

#include <QLabel>
#include <QLineEdit>

namespace tidelark {

bool applySkin(const std::string& gbkName, SkinCaller caller, MainPanel& panel, ProgramState& state,
               ScheduleDatabase& table) {
    // A name that is not one of the skins leaves everything as it was and counts as success.
    if (!isSkinName(gbkName)) {
        return true;
    }
    const QString name = fromGbk(gbkName);
    panel.setBackgroundSkin(name);
    state.skinTextColour = skinTextColourFor(gbkName);
    panel.skinEdit->setText(name);
    bool stored = true;
    if (caller == SkinCaller::SettingsWindow) {
        // The skin field is written in record 1, so the table is moved there first.
        table.goToRecord(1);
        stored = table.writeText(ScheduleDatabase::kSkinField, gbkName);
        QPalette pal = panel.headlineLabel->palette();
        // Black headline text only when the skin's text colour is 黑色; any other colour gives
        // white.
        pal.setColor(QPalette::WindowText, state.skinTextColour == gbk("黑色") ? Qt::black : Qt::white);
        panel.headlineLabel->setPalette(pal);
    }
    return stored;
}

} // namespace tidelark
