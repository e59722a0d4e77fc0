#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The program asks the platform inside its Qt application: the running copy answers
// a second launch from its event loop, and Qt names the running program's folder.
class QtApplication final : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[15] = "platform_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
