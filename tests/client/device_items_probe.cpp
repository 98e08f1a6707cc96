// A client program for the device items, run by the tests as a real process. Its
// first argument chooses what it does:
//
//   write-devices <part> <bits>        writes "Devices": one record of the part per
//                                      character of <bits>, module numbers 1, 2, ...,
//                                      heartbeat present where the character is 1
//   watch-heartbeat <part> <module> <file>
//                                      writes "ready" to <file>, then a line "lost"
//                                      each time the module's heartbeat is lost;
//                                      leaves when "Done" turns true
//   write-pairing <item> <serial>=<module>...
//                                      writes the pairing table to the byte-block item
//   watch-pairing <item> <file>        writes "ready" and the table to <file>, then the
//                                      table again on each reported change; leaves when
//                                      "Done" turns true
#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/PairingInfoDatum.h"
#include "CoreData/RegisteredDevices/DeviceHeartbeatLostSignal.h"
#include "kit/Application.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CoreData::Datum;
using CoreData::Factory;

void Append(const std::string& file, const std::string& line)
{
    std::ofstream(file, std::ios::app) << line << std::endl;
}

std::string Text(const PairingInfoDatum::Table& table)
{
    std::string text = "table";
    for (const auto& [serial, module] : table)
        text += " " + std::to_string(serial) + "=" + std::to_string(module);
    return text;
}

// Runs the loop until "Done" turns true.
void RunUntilDone(CoreData::DBus::StandaloneDataClient& client)
{
    auto done = Factory::latest()->Get<bool>("Done");
    done->changed = [&](Datum<bool>&, const bool& v) {
        if (v)
            client.Leave();
    };
    client.Enter();
}

int WriteDevices(unsigned int part, const std::string& bits)
{
    CoreData::RegisteredDeviceList list;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        CoreData::RegisteredDevice device;
        device.PartNumber = part;
        device.SerialNumber = 1000 + static_cast<unsigned int>(i);
        device.ModuleNumber = static_cast<unsigned int>(i + 1);
        device.NodeID = static_cast<unsigned int>(20 + i);
        device.Name = "Module " + std::to_string(i + 1);
        device.SetHeartbeatPresent(bits[i] == '1');
        list.Add(device);
    }
    Factory::latest()->Get<CoreData::RegisteredDeviceList>("Devices")->Write(list);
    return 0;
}

int WatchHeartbeat(CoreData::DBus::StandaloneDataClient& client, unsigned int part, unsigned int module,
                   const std::string& file)
{
    CoreData::DeviceHeartbeatLostSignal lost(part, module);
    lost.handler = [&] { Append(file, "lost"); };
    Append(file, "ready");
    RunUntilDone(client);
    return 0;
}

int WritePairing(const std::string& name, const std::vector<std::string>& entries)
{
    PairingInfoDatum::Table table;
    for (const std::string& entry : entries) {
        const auto eq = entry.find('=');
        table[static_cast<unsigned int>(std::stoul(entry.substr(0, eq)))] =
            static_cast<unsigned char>(std::stoul(entry.substr(eq + 1)));
    }
    PairingInfoDatum::Create(name)->Write(table);
    return 0;
}

int WatchPairing(CoreData::DBus::StandaloneDataClient& client, const std::string& name, const std::string& file)
{
    auto pairing = PairingInfoDatum::Create(name);
    pairing->changed = [&](Datum<PairingInfoDatum::Table>&, const PairingInfoDatum::Table& t) { Append(file, Text(t)); };
    Append(file, "ready");
    Append(file, Text(pairing->Read()));
    RunUntilDone(client);
    return 0;
}

class DeviceItemsProbe : public kit::Application {
public:
    int Run(const Arguments& args) override
    {
        const std::string mode = args.size() > 1 ? args[1] : "";
        CoreData::DBus::StandaloneDataClient client;
        if (mode == "write-devices")
            return WriteDevices(static_cast<unsigned int>(std::stoul(args.at(2))), args.at(3));
        if (mode == "watch-heartbeat")
            return WatchHeartbeat(client, static_cast<unsigned int>(std::stoul(args.at(2))),
                                  static_cast<unsigned int>(std::stoul(args.at(3))), args.at(4));
        if (mode == "write-pairing")
            return WritePairing(args.at(2), std::vector<std::string>(args.begin() + 3, args.end()));
        if (mode == "watch-pairing")
            return WatchPairing(client, args.at(2), args.at(3));
        throw std::invalid_argument("unknown mode " + mode);
    }
};

} // namespace

int main(int argc, char** argv)
{
    DeviceItemsProbe probe;
    return probe.Execute(argc, argv);
}
