// A valve module whose implement is not in use, on the simulated bus: its node mapping
// is switched off by the implement supervisor, so its configuration waits without a
// request, a time-out or a failure line until the implement is selected.
#include "ModuleNodeBench.h"

#include "Control/supervision/Implement.h"
#include "Control/supervision/ImplementSupervisor.h"
#include "modules/SystemModuleList.h"
#include "modules/TenPortValveModule.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <syslog.h>

namespace {

using moduletest::ModuleNodeTest;

const unsigned SpreaderValves = 3306417;
const int SpreaderNode = 9;

class UnselectedImplementNode : public ModuleNodeTest {
protected:
    // Implements "Plough" (no module) and "Spreader" (the 10-port module 1 at node 9);
    // "ImplementIndex" selects the plough.
    void StartWithThePloughSelected()
    {
        Register(SpreaderValves, 1, SpreaderNode);
        m_Module = std::make_shared<TenPortValveModule>(SpreaderValves, 1);
        Start(*m_Module);
        m_Modules = std::make_shared<SystemModuleList>();
        m_Modules->Add(m_Module);
        m_Supervisor = std::make_shared<ImplementSupervisor>(m_Devices);
        m_Supervisor->AddImplement(std::make_shared<Implement>("Plough", 1));
        auto spreader = std::make_shared<Implement>("Spreader", 2);
        spreader->AddModule(m_Module);
        m_Supervisor->AddImplement(spreader);
        Set<int>("ImplementIndex", 0);
        m_Supervisor->Initialize(m_Modules);
    }
    ~UnselectedImplementNode() override { m_Supervisor.reset(); }

    std::vector<std::string> LinesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const auto& line : m_Log.Lines())
            if (line.text.find(text) != std::string::npos)
                found.push_back(line.text);
        return found;
    }

    std::shared_ptr<TenPortValveModule> m_Module;
    std::shared_ptr<SystemModuleList> m_Modules;
    std::shared_ptr<ImplementSupervisor> m_Supervisor;
};

TEST_F(UnselectedImplementNode, WaitsWithoutRequestsOrFailuresThenIsConfiguredWhenSelected)
{
    StartWithThePloughSelected();
    ASSERT_FALSE(m_Mapping->IsActive());
    auto& node = AddNode(SpreaderValves, SpreaderNode, 20);
    m_Log.Clear();

    // Three minutes with the node beating on the bus.
    Run(3 * 60 * 1000);
    EXPECT_EQ(Requests(SpreaderNode), std::vector<std::string>{}) << "no configuration frame";
    EXPECT_EQ(LinesWith("Configuration object"), std::vector<std::string>{}) << "no failure line";
    EXPECT_TRUE(m_Devices->IsCommunicatingByNodeID(SpreaderValves, SpreaderNode)) << "the node is heard all along";
    EXPECT_FALSE(m_Mapping->IsConfigurationComplete());
    EXPECT_EQ(node.State(), 0x7F) << "not started";

    // The spreader is selected: the configuration runs from its start and the node is
    // started, with one line at notice level.
    Take();
    m_Log.Clear();
    Set<int>("ImplementIndex", 1);
    ASSERT_TRUE(m_Mapping->IsActive());
    Run(5000);
    const auto requests = Requests(SpreaderNode);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "2B 10 17 00 F4 01 00 00") << "from the start of the list";
    EXPECT_TRUE(m_Mapping->IsConfigurationComplete());
    EXPECT_EQ(node.State(), 0x05) << "started";
    // The configuration's only line: at notice level, that it waited.
    const std::string held = "Configuration of CAN Node ID 9 (part 3306417) held while the node was not active: runs now";
    EXPECT_EQ(LinesWith("Configuration"), std::vector<std::string>{held});
    const auto notices = m_Log.Texts(LOG_NOTICE);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), held), 1);
    EXPECT_TRUE(TakeFatalErrors().empty());
}

} // namespace
