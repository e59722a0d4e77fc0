#include "platform/autostart.h"

namespace tidelark {

namespace {

// Qt reaches no system's list of programs started with the desktop: registering
// fails, so the teacher is told the setting was not saved, and there is never an
// entry to remove.
class NoAutostart final : public Autostart {
public:
    Result add() override { return Result::Failed; }
    bool remove() override { return true; }
};

} // namespace

std::unique_ptr<Autostart> makeAutostart() {
    return std::make_unique<NoAutostart>();
}

} // namespace tidelark
