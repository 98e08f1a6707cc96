// The port frames of every output module when the outputs must stop: the first frame
// of each transmit PDO after "FullSystemActive" goes false, the port word of a value out
// of range, and the frames that set every port to 0 on the program's way out.
#include "ModuleNodeBench.h"

#include "app/FullSystemActiveGenerator.h"
#include "CoreData/Enumerations.h"
#include "modules/DirectModule.h"
#include "modules/OutputUsage.h"
#include "modules/PortsOffVisitor.h"
#include "modules/SystemModuleList.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <syslog.h>

namespace {

using moduletest::ModuleNodeTest;

struct Fitted {
    unsigned part;
    int node;
    int ports;
    const char* prefix;
};

// Each output module once, every port driven by an item of its own on a 0..100 range.
const Fitted Modules[] = {{TwentyPortValveModule::PartNumber, 9, 20, "TwentyPort"},
                          {TenPortValveModule::PartNumber, 15, 10, "TenPort"},
                          {DirectModule::PartNumber, 13, 5, "Direct"}};

// The transmit PDOs of the three: the 20-port's five (the fifth at 0x240 + node id), the
// 10-port's three and the direct module's two.
const std::uint32_t PortMessages[] = {0x209, 0x309, 0x409, 0x509, 0x249, 0x20F, 0x30F, 0x40F, 0x20D, 0x30D};

std::string PortItem(const Fitted& fitted, int port)
{
    return std::string(fitted.prefix) + "Port" + std::to_string(port);
}

class OutputPortFrames : public ModuleNodeTest {
protected:
    OutputPortFrames()
    {
        CoreData::RegisteredDeviceList list;
        for (const Fitted& fitted : Modules) {
            CoreData::RegisteredDevice device = DeviceManager::MakeDefaultDevice(fitted.part, 1);
            device.NodeID = static_cast<unsigned>(fitted.node);
            list.push_back(device);
        }
        m_Factory.Get<CoreData::RegisteredDeviceList>("Devices")->Write(list);
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        m_Devices->EnablePublishing();
        for (const Fitted& fitted : Modules)
            m_List.AddModule(fitted.part, 1);
        auto module = m_List.Modules().begin();
        std::advance(module, static_cast<long>(m_List.Size() - 3));
        for (const Fitted& fitted : Modules) {
            auto& outputs = dynamic_cast<OutputModule&>(**module++);
            for (int port = 1; port <= fitted.ports; ++port) {
                Item<int>(PortItem(fitted, port), 0);
                outputs.AddOutput(port, PortItem(fitted, port), OutputUsage_Joystick, PortItem(fitted, port), false);
                SetRange(OutputType_Joystick, PortItem(fitted, port), 0, 100);
            }
        }
    }

    // The node mappings of the output modules, sending into the record, all nodes
    // beating; the dash key on and the E-stop clear: "FullSystemActive" true.
    void Start()
    {
        for (const auto& module : m_List.Modules()) {
            if (!dynamic_cast<OutputModule*>(module.get()))
                continue;
            auto mapping = module->GetMapping(m_Devices);
            mapping->m_Transmit.connect([this](const CanMessage& frame) {
                m_Sent.push_back(frame);
                return true;
            });
            m_Mappings.push_back(mapping);
        }
        Set("DashKeyPower", true);
        Set("EStopSignal", false);
        m_Active = std::make_unique<FullSystemActiveGenerator>();
        ASSERT_TRUE(Get<bool>("FullSystemActive"));
    }

    void DriveEveryPort(int percent)
    {
        for (const Fitted& fitted : Modules)
            for (int port = 1; port <= fitted.ports; ++port)
                Set<int>(PortItem(fitted, port), percent);
    }

    // Time passes in 10 ms steps; every node beats every 500 ms.
    void Pass(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10) {
            m_Clock.Advance(10);
            if (m_Clock.NowMilliseconds() % 500 == 0)
                for (const Fitted& fitted : Modules)
                    for (const auto& mapping : m_Mappings)
                        mapping->HandleMessage(cantest::Frame(0x700u + static_cast<unsigned>(fitted.node), {0x05}));
        }
    }

    // The last frame recorded with the identifier (all zero when none).
    CanMessage Last(std::uint32_t id) const
    {
        CanMessage last;
        for (const CanMessage& frame : m_Sent)
            if (frame.m_Id == id)
                last = frame;
        return last;
    }

    // The first frame of each identifier from the recorded ones since the index.
    std::map<std::uint32_t, CanMessage> FirstSince(std::size_t index) const
    {
        std::map<std::uint32_t, CanMessage> first;
        for (std::size_t i = index; i < m_Sent.size(); ++i)
            first.emplace(m_Sent[i].m_Id, m_Sent[i]);
        return first;
    }

    SystemModuleList m_List;
    std::vector<std::shared_ptr<CANOpenMapping>> m_Mappings;
    std::unique_ptr<FullSystemActiveGenerator> m_Active;
};

// An E-stop: the first frame of every port PDO of every valve module after the change
// carries 0 on every port, whichever port field hears of the change first.
TEST_F(OutputPortFrames, TheFirstFrameAfterTheEStopCarriesZeroOnEveryPortOfEveryModule)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    DriveEveryPort(100);
    Pass(1000);
    for (std::uint32_t id : PortMessages)
        EXPECT_EQ(cantest::Hex(Last(id)).substr(0, 5), "FF 03") << std::hex << id << " drives its first port";

    const std::size_t before = m_Sent.size();
    Set("EStopSignal", true);
    ASSERT_FALSE(Get<bool>("FullSystemActive"));
    Pass(300);
    const auto first = FirstSince(before);
    for (std::uint32_t id : PortMessages) {
        const auto found = first.find(id);
        ASSERT_NE(found, first.end()) << std::hex << id << " sent nothing after the E-stop";
        EXPECT_EQ(cantest::Hex(found->second), "00 00 00 00 00 00 00 00") << std::hex << id;
    }
}

// A value out of 0..100 % goes out held to the port's full scale, and is logged once.
TEST_F(OutputPortFrames, APortWordIsHeldToItsFullScaleAndAValueOutOfRangeIsLoggedOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        int percent;
        const char* word; // port 1 of the 10-port, low byte first
    };
    const Case cases[] = {{150, "FF 03"}, {-20, "00 00"}, {100, "FF 03"}, {0, "00 00"}, {50, "FF 01"}, {101, "FF 03"}};
    Pass(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        Set<int>("TenPortPort1", c.percent);
        Pass(400);
        EXPECT_EQ(cantest::Hex(Last(0x20F)).substr(0, 5), c.word);
    }
    const auto errors = m_Log.Texts(LOG_ERR);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& text) { return text.find("outside 0..100") != std::string::npos; }),
              1)
        << "logged once for the port, not per frame";
}

// The way-out frames: one per port PDO, each at its identifier with eight zero bytes,
// for the output modules only and only once their node mappings exist.
TEST_F(OutputPortFrames, EveryPortPDOOfEveryOutputModuleGetsAnAllZeroFrame)
{
    PortsOffVisitor before;
    m_List.Accept(before);
    EXPECT_TRUE(before.Frames().empty()) << "no node mapping, no frame";

    ASSERT_NO_FATAL_FAILURE(Start());
    DriveEveryPort(60);
    Pass(1000);
    PortsOffVisitor visitor;
    m_List.Accept(visitor);
    std::vector<std::uint32_t> ids;
    for (const CanMessage& frame : visitor.Frames()) {
        ids.push_back(frame.m_Id);
        EXPECT_EQ(cantest::Hex(frame), "00 00 00 00 00 00 00 00") << std::hex << frame.m_Id;
    }
    EXPECT_EQ(ids, std::vector<std::uint32_t>(std::begin(PortMessages), std::end(PortMessages)));

    // A node id given later moves the frames with the PDOs.
    m_Mappings[1]->SetNodeId(21);
    PortsOffVisitor moved;
    m_List.Accept(moved);
    ASSERT_EQ(moved.Frames().size(), ids.size());
    EXPECT_EQ(moved.Frames()[5].m_Id, 0x215u);
}

} // namespace
