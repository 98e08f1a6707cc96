#include "app/TrellidonApp.h"

#include "app/CANopenStartup.h"
#include "app/DeviceManager.h"
#include "app/DisplayModuleI2C.h"
#include "app/ExternalItems.h"
#include "app/FullSystemActiveGenerator.h"
#include "app/GPIO_Processor.h"
#include "app/HubSwitchInputs.h"
#include "app/ModuleItems.h"
#include "app/OutputsOffAtEnd.h"
#include "app/OutputsOffGuard.h"
#include "app/ShutdownObserver.h"
#include "app/StopSignals.h"
#include "app/UInputKeyboard.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/LinearAnalogSensor.h"
#include "behaviours/ObjectDefaultRestorer.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CommStateValidator.h"
#include "CAN/CANOpen/EStopWiringVerifier.h"
#include "CAN/CANOpen/CANOpenHeartbeatProducer.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/HeartbeatWatcher.h"
#include "CAN/CanBuses.h"
#include "CAN/J1939Log.h"
#include "CAN/J1939Reader.h"
#include "CAN/KeyEvents.h"
#include "CAN/Interfaces/ICanDevice.h"
#include "CAN/LinCAN.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/DBus/WaitingCall.h"
#include "CoreData/Factory.h"
#include "CoreData/FatalError.h"
#include "CoreData/FileCommand.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/TimerFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "Control/ControlApp.h"
#include "Control/supervision/ImplementSupervisor.h"
#include "Control/speed/TripPointConverter.h"
#include "JoystickServices/JoystickServices.h"
#include "kit/InstanceLock.h"
#include "kit/Log.h"
#include "kit/Settings.h"
#include "modules/SystemModuleList.h"
#include "XML/ConfigParser.h"
#include "XML/ParseContext.h"
#include "XML/XML_ItemValidator.h"

#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <libxml/xmlversion.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Items the objects of both modes get before the mode is chosen: the status items
// of the catalogue, written on a truck by programs outside the system, and the
// registered devices, which recovery mode declares too but the device manager of
// both modes needs first. An item that exists keeps its value, so recovery mode
// is reached whatever the store holds.
void DeclareCommonStartupDatums()
{
    ExternalItems::DeclareStatusItems();
    // Rows of the store that objects of both modes get, declared here with the
    // catalogue's defaults too, so that recovery mode is reached whatever the store
    // holds: the registered devices and the outputs of the built-in behaviours.
    ExternalItems::Declare({"Devices", "RemoteCameraInput1", "RemoteCameraInput2", "RemoteCameraInput3", "BodyUpWarning",
                            "HighFilterBypassWarning", "LowFilterBypassWarning", "OilLevelWarning", "OilTempWarning",
                            "SpreaderDisabled", "SpreaderLocked", "ActuatorPosition_V"});
    // The module list's default modules (the hub first) are made before the mode is chosen.
    DeclareModuleItems();
}

template <typename Mapping>
std::shared_ptr<Mapping> WithTimer(std::shared_ptr<Mapping> mapping, int intervalMilliseconds, bool repeat)
{
    mapping->SetTimer(CoreData::TimerFactory::Make(intervalMilliseconds, repeat));
    return mapping;
}

// A heartbeat object is connected to its processor as soon as it is made.
template <typename Processor, typename Mapping>
std::shared_ptr<Mapping> Transmitting(const std::shared_ptr<Processor>& processor, std::shared_ptr<Mapping> mapping)
{
    processor->ConnectTransmitter(mapping);
    return mapping;
}

template <typename Processor, typename Mapping>
std::shared_ptr<Mapping> Receiving(const std::shared_ptr<Processor>& processor, std::shared_ptr<Mapping> mapping)
{
    processor->AddMapping(mapping);
    return mapping;
}

// The vehicle-bus heartbeat runs only during the self-test.
std::shared_ptr<CANOpenHeartbeatProducer> WhileSelfTesting(std::shared_ptr<CANOpenHeartbeatProducer> producer)
{
    producer->SetEnableItem(CoreData::Factory::latest()->Get<bool>("SelfTest_Enabled"));
    return producer;
}

// The objects of both modes, built and connected in member order and destroyed in
// reverse: the heartbeats (node 3 watcher first, node 3 producer last), the device
// manager, the vehicle-bus reader, can0, the buses, the display link, the lists, the
// shutdown observer. The lists' operator interface and spreader features press the keys
// of the display's keyboard.
struct CommonObjects {
    explicit CommonObjects(KeyEvents displayKeys) : keys(std::move(displayKeys)) {}

    KeyEvents keys;
    ShutdownObserver shutdown;
    std::shared_ptr<SystemModuleList> modules = std::make_shared<SystemModuleList>(keys);
    std::shared_ptr<SystemBehaviorList> behaviours = std::make_shared<SystemBehaviorList>(keys);
    // Keeps the configured output lists while the file is read; released once they are reconciled.
    std::shared_ptr<XML_ItemValidator> validator = std::make_shared<XML_ItemValidator>();
    DisplayModuleI2C display;
    // can0 and can1, each opened when it is first given out.
    CanBuses buses;
    std::shared_ptr<CANMessageProcessor> can0 = std::make_shared<CANMessageProcessor>(buses.Can0());
    J1939Reader j1939 = J1939Reader::Start([this] { return buses.Can1(); },
                                           J1939Log::OnFirstEntry(kit::Settings::Path("/8350/Logs/J1939log.csv"),
                                                                  kit::Settings::J1939LogLimit()));
    std::shared_ptr<DeviceManager> devices =
        std::make_shared<DeviceManager>(CoreData::Factory::latest()->Get<CoreData::RegisteredDeviceList>("Devices"),
                                        CoreData::TimerFactory::Make(100, true), DeviceManager::ItemHome::Store);
    std::shared_ptr<CANOpenHeartbeatProducer> producer3 =
        Transmitting(can0, WithTimer(std::make_shared<CANOpenHeartbeatProducer>(3), 500, true));
    std::shared_ptr<HeartbeatWatcher> watcher4 = Receiving(
        can0, WithTimer(std::make_shared<HeartbeatWatcher>(4, CoreData::WriteCachedDatum<bool>::Declare("J1939toExtCAN", false)),
                        1000, false));
    std::shared_ptr<CANOpenHeartbeatProducer> producer4 =
        Transmitting(j1939.processor, WhileSelfTesting(WithTimer(std::make_shared<CANOpenHeartbeatProducer>(4), 500, true)));
    std::shared_ptr<HeartbeatWatcher> watcher3 = Receiving(
        j1939.processor,
        WithTimer(std::make_shared<HeartbeatWatcher>(3, CoreData::WriteCachedDatum<bool>::Declare("ExtCANtoJ1939", false)), 1000,
                  false));
};

// While it lives, what the records lack is looked at as each wait for the data store
// begins: a stop forced while the store does not answer names it.
class LookBeforeEachWait {
public:
    explicit LookBeforeEachWait(ControlApp& app)
    {
        CoreData::DBus::WaitingCall::BeforeEachWait([&app] { app.LookAtUnbooked(); });
    }
    ~LookBeforeEachWait() { CoreData::DBus::WaitingCall::BeforeEachWait(nullptr); }
    LookBeforeEachWait(const LookBeforeEachWait&) = delete;
    LookBeforeEachWait& operator=(const LookBeforeEachWait&) = delete;
};

void RunRecoveryMode(CommonObjects& common, CoreData::DBus::StandaloneDataClient& client, StopSignals& stopSignals)
{
    DeclareRecoveryModeDatums();

    // Publishing stays off: the validated cache never reaches "Devices".
    common.devices->ValidateRegisteredDevices(common.modules);
    const auto hubMapping = CANopenStartup::ConnectHubOnly(common.modules, common.devices, common.can0);
    auto gpio = std::make_unique<GPIO_Processor>();

    StopSignals::ThrowIfStopped();
    kit::Log::Notice("started - Recovery Mode");
    stopSignals.StartIsOver();
    client.Enter();
}

// Builds what the hardware-configuration file describes, handing it to the services.
// Without a file only the built-in modules are served. A faulty file has been reported
// as a fatal error; the start goes on with what was built.
void ReadConfiguration(CommonObjects& common, const XML::ParseContext& services)
{
    const std::string configFile = kit::Settings::Path("/8350/etc/8350_Config.xml");
    if (!ConfigFileExists(configFile)) {
        kit::Log::Debug("No XML Present!");
        // The built-in modules still get their device records: their node mappings
        // file their state there, and a missing record is a fatal error.
        common.devices->ValidateRegisteredDevices(common.modules);
        return;
    }
    // The hub's current input 4 is a milliamp sensor on every truck with a configuration.
    auto hubSensor = std::make_shared<LinearAnalogSensor>(1, true);
    hubSensor->SetInput("Hub_AN4_mA", true);
    common.behaviours->Add(hubSensor);
    kit::Log::Debug("XML: Parsing file...");
    XML::ConfigParser parser(services);
    parser.ParseFile(configFile, common.modules, common.behaviours);
    common.devices->ValidateRegisteredDevices(common.modules);
    common.devices->UpdateDeviceNames(common.modules);
    kit::Log::Debug("XML: ... Completed");
}

void RunNormalMode(CommonObjects& common, CoreData::DBus::StandaloneDataClient& client, StopSignals& stopSignals)
{
    // The implement supervisor and the registries of the adjustable times, which the
    // configuration fills.
    XML::ParseContext services{std::make_shared<ImplementSupervisor>(common.devices),
                               std::make_shared<TimedBehaviorUpdater<AutoRecall>>(),
                               std::make_shared<TimedBehaviorUpdater<Float>>()};
    xmlCheckVersion(20904);
    // The configuration lists its momentary switches for the display in this row.
    ExternalItems::Declare({"MomentarySwitches"});
    ReadConfiguration(common, services);
    StopSignals::ThrowIfStopped();

    ResetRegisteredDeviceEStopStates(common.devices);

    // From here on the node mappings are built and the valve modules may be driven:
    // however the run ends, their ports go to 0 first. The modules keep their mappings
    // as long as the module list lives.
    OutputsOffAtEnd outputsOff(common.modules, common.buses.Can0());
    // The CANopen start-up resets the nodes the modules will use, then builds their
    // node mappings. The output chains the configuration made reach the valve modules
    // before their node mappings are built.
    auto canopen = std::make_unique<CANopenStartup>(common.modules, common.devices, common.can0, common.buses.Can0(),
                                                    &common.shutdown,
                                                    [&common] {
                                                        common.behaviours->Accept(*common.validator);
                                                        common.modules->Accept(*common.validator);
                                                    });
    // The valve modules' zero frames stand ready for a crash and for a main loop that
    // stalls; they follow the modules' node ids, which the device list carries.
    auto guard = std::make_unique<OutputsOffGuard>(common.modules, common.buses.Can0());
    guard->TakeCrashSignals();
    const boost::signals2::scoped_connection refresh =
        common.devices->ConnectDevicesChanged([&guard] {
            if (guard)
                guard->Refresh();
        });
    StopSignals::ThrowIfStopped();
    services.implements->Initialize(common.modules);

    common.devices->EnablePublishing();

    auto joystickServices = StartJoystickServices(*common.modules, CANOpenNetwork(common.buses.Can0()));

    services.autoRecalls->ApplyStoredTimes();
    services.floats->ApplyStoredTimes();
    common.validator->ReconcileOutputLists();
    common.validator->UpdateLinearSensorLists();
    common.validator.reset();
    // From here on the display's lists keep the shape the configuration gave them.
    auto restorer = std::make_unique<ObjectDefaultRestorer>();
    auto hubSwitches = std::make_unique<HubSwitchInputs>();
    // "CommStateValid" once the network is free of LSS activity for a while.
    auto commState = std::make_unique<CommStateValidator>();
    auto gpio = std::make_unique<GPIO_Processor>();
    auto eStopWiring = std::make_unique<EStopWiringVerifier>(common.devices);
    // The spreading controllers and supervisors, then the speed sensor's trip points. A
    // store without the row of what a blast saved starts all the same.
    ExternalItems::Declare({"BlastSavedSettings"});
    auto controlApp = std::make_unique<ControlApp>();
    // A stop forced while the data store does not answer says in its line what the
    // records lack: the kilograms and litres counted since the last record the store
    // took.
    auto looks = std::make_unique<LookBeforeEachWait>(*controlApp);
    stopSignals.TellAtForcedEnd([unbooked = controlApp->Unbooked()](std::int64_t signalledAt) {
        return unbooked->Said(signalledAt, "the signal");
    });
    auto tripPoints = std::make_unique<TripPointConverter>();
    auto systemActive = std::make_unique<FullSystemActiveGenerator>();
    common.display.OnStartupComplete();
    StopSignals::ThrowIfStopped();

    kit::Log::Notice("started");
    guard->Watch(CoreData::DBus::MainLoop::Default()->BusySince(), CoreData::DBus::MainLoop::Now);
    stopSignals.StartIsOver();
    // An orderly end (the loop left, the power-down) ends a blast first, so that the
    // store keeps the operator's rates.
    common.shutdown.beforePowerDown = [app = controlApp.get()] { app->EndOfRun(); };
    // The loop left on a stop signal: the ports at 0 at once, the feedback read on while
    // the motors run down, then the last record.
    outputsOff.Run([&client] { client.Enter(); }, [&client] { client.Leave(); },
                   [&controlApp] { controlApp->EndOfRun(); });
    guard.reset();

    common.shutdown.beforePowerDown = nullptr;
    systemActive.reset();
    tripPoints.reset();
    looks.reset();
    controlApp.reset();
    eStopWiring.reset();
    gpio.reset();
    commState.reset();
    hubSwitches.reset();
    restorer.reset();
    joystickServices.reset();
    canopen.reset();
    // Their item handles must go while the connection to the data store is still open.
    services = XML::ParseContext();
}

// A lock's folder, made when missing. When it cannot be made, the lock says why.
void MakeFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

// A refusal to start, said in the shell that started the program too. A refusal is no
// failure of the system: the fatal-error flag stays as it is.
int Refuse(const std::string& refusal)
{
    kit::Log::Error(refusal);
    std::cerr << "Trellidon: " << refusal << std::endl;
    return 1;
}

const char* const NoStart = "; this one ends without starting";

// What a control program holds while it runs: the lock of its root
// ("<root>/run/Trellidon.lock") and the lock of its can0's bus
// (kit::Interfaces::CAN::ICanDevice::OwnerLockPath), taken in this order. When one
// cannot be held (another Trellidon holds it, or it cannot be made or opened), the
// refusal says which, where and why, in one line.
struct Locks {
    explicit Locks(const std::string& can0);

    std::unique_ptr<kit::InstanceLock> root;
    std::unique_ptr<kit::InstanceLock> bus;
    // Empty when both are held.
    std::string refusal;
};

Locks::Locks(const std::string& can0)
{
    // One control program per truck, in the root's run-time folder.
    const std::filesystem::path rootLock = kit::Settings::Path("/run/Trellidon.lock");
    MakeFolder(rootLock.parent_path());
    root = std::make_unique<kit::InstanceLock>(rootLock.string());
    if (!root->Held()) {
        refusal = root->Error() == 0 ? "Another Trellidon runs on this root already (" + root->HeldBy() + ")" + NoStart
                                     : "Cannot hold the lock of this root (" + root->Failure() + ")" + NoStart;
        return;
    }
    // One control program per CAN bus, whatever the root: two on one can0 reset and
    // drive the same nodes. A device string no bus can have is refused by its open.
    const std::string busLock = kit::Interfaces::CAN::ICanDevice::OwnerLockPath(can0);
    if (busLock.empty())
        return;
    MakeFolder(std::filesystem::path(busLock).parent_path());
    bus = std::make_unique<kit::InstanceLock>(busLock);
    if (!bus->Held())
        refusal = bus->Error() == 0
                      ? "Another Trellidon drives CAN bus " + can0 + " already (" + bus->HeldBy() + ")" + NoStart
                      : "Cannot hold the lock of CAN bus " + can0 + " (" + bus->Failure() + ")" + NoStart;
}

} // namespace

void DeclareRecoveryModeDatums()
{
    auto factory = CoreData::Factory::latest();
    factory->Declare<CoreData::RegisteredDeviceList>("Devices", CoreData::RegisteredDeviceList());
    factory->Declare<int>("BeepCode", 0);
    factory->Declare<bool>("IOEnable", false);
    factory->Declare<int>("Config_SpdType", 0);
    factory->Declare<bool>("SpeedoPullUp", true);
    factory->Declare<int>("Config_SpeedometerSensitivity", 0);
    factory->Declare<bool>("RemotePower", false);
    factory->Declare<bool>("DashKeyPower", true);
    factory->Declare<bool>("ArmPowerShort", false);
    factory->Declare<bool>("EStopSignal", false);
    factory->Declare<bool>("HubOutputOverload", false);
    factory->Declare<bool>("J1708_1939PowerShort", false);
    factory->Declare<bool>("SpreaderPower", false);
    factory->Declare<double>("BatteryVoltage_V", 0.0);
    factory->Declare<double>("EStopPower_V", 0.0);
    factory->Declare<double>("Hub_CameraPower", 0.0);
    factory->Declare<std::string>("Version_HubSN", "");
    factory->Declare<CoreData::ByteBlock>("EventLogging_ModuleSerialNumber", CoreData::ByteBlock());
    factory->Declare<bool>("SelfTest_Enabled", false);
    factory->Declare<int>("BacklightLevel", 8);
    factory->Declare<bool>("USB_DriveDetected", false);
    factory->Declare<bool>("USB_SupervisorKeyDetected", false);
    factory->Declare<bool>("TransferSucessful", false);
    factory->Declare<CoreData::FileCommand>("DatabaseFileCommand", CoreData::FileCommand{0, ""});
}

int TrellidonApp::Run(const Arguments&)
{
    kit::Log::Debug("Trellidon Starting");
    // One control program per truck and per CAN bus: two would reset and drive the same
    // modules. One that cannot hold both locks ends before it touches the data store or
    // a bus, whatever keeps it from them.
    const Locks locks(kit::Settings::Can0());
    if (!locks.refusal.empty())
        return Refuse(locks.refusal);
    // Only a privileged process may raise its priority; without the right it runs on as it is.
    const int ignored = nice(-20);
    (void)ignored;

    CoreData::DBus::StandaloneDataClient client;
    // SIGTERM, SIGINT, SIGHUP and SIGQUIT leave the main loop from one of its passes;
    // the run then ends as after any leave of the loop. One that comes during the
    // start-up ends the start at its next step, what was built going in reverse order;
    // a step that does not come back is not waited for. At the signal every valve's port
    // goes to 0, from its handler, however long the loop waits (a store call to a data
    // store that does not answer), and is driven no more: the bus sends the port frames
    // with every port at 0 only, whatever the loop still sends before it leaves.
    StopSignals stopSignals([&client](int) { client.Leave(); }, &OutputsOffGuard::EndWithArmedFrames,
                            &OutputsOffGuard::StopWithArmedFrames);
    try {
        DeclareCommonStartupDatums();
        // Then the display's keyboard; without a uinput device it only logs and the program goes on.
        const auto keyboard = std::make_shared<UInputKeyboard>(kit::Settings::Path("/dev/uinput"));
        StopSignals::ThrowIfStopped();
        CommonObjects common(UInputKeyboard::Keys(keyboard));
        if (IsFatalSystemError())
            RunRecoveryMode(common, client, stopSignals);
        else
            RunNormalMode(common, client, stopSignals);
    } catch (const StopSignals::StartStopped& stopped) {
        kit::Log::Notice("Start-up ended on signal %d (%s)", stopped.signal, strsignal(stopped.signal));
    }
    return 0;
}
