#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

// The advertiser reports through queued signals, which need an application
// object to deliver them; one serves every test in the binary.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_application = std::make_unique<QCoreApplication>(s_argc, s_argv); }
    void TearDown() override { m_application.reset(); }

private:
    static inline char s_name[] = "quillfern-discovery-tests";
    static inline char *s_argv[] = {s_name, nullptr};
    static inline int s_argc = 1;
    std::unique_ptr<QCoreApplication> m_application;
};

const ::testing::Environment *const registered = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
