#pragma once

#include <string>

namespace tidelark {

class MainPanel;
class ScheduleDatabase;
struct ProgramState;

enum class SkinCaller { StartUp, SettingsWindow };

// Puts one of the six skins on the main panel: its background, the text colour
// the reminders use when the day is over, and the name kept in 编辑框皮肤.
// From the settings window the choice is also stored in the table and the
// headline takes the skin's colour at once. Any other name changes nothing.
// False when the table did not take the choice.
bool applySkin(const std::string& gbkName, SkinCaller caller, MainPanel& panel, ProgramState& state,
               ScheduleDatabase& table);

} // namespace tidelark
