#pragma once

#include "CAN/CANOpen/CANOpenNetwork.h"

#include "CoreData/Datum.h"
#include "CoreData/JoystickInterlockInfo.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class JoystickModule;

// The controller's side of the adjustable interlock times of the TZLR joysticks. It
// publishes the adjustable joysticks (those with an axis and an interlock) with their
// times in a byte-block item, four bytes per joystick: joystick, module, time, wink.
// A list the display writes back sets the times ("<module>_<joystick>_InterlockTime"),
// resets every module whose time changed, and makes each listed joystick wink or stop
// ("TZLR<module>_JS<joystick>Winking"). An empty list sets every time to 0.
//
// Publishing is heard by the advertiser itself, and the published list carries no
// winks: a wink request holds only while the display's list changed no time.
class JoystickAdvertiser {
public:
    // Takes the set of adjustable joysticks from the modules, applies the list stored in
    // the item (resets included), publishes, and then follows the item. Throws
    // CoreData::Factory::InvalidName when the item does not exist.
    JoystickAdvertiser(const std::list<std::shared_ptr<JoystickModule>>& modules, const std::string& listItemName,
                       CANOpenNetwork network);
    virtual ~JoystickAdvertiser() = default;
    JoystickAdvertiser(const JoystickAdvertiser&) = delete;
    JoystickAdvertiser& operator=(const JoystickAdvertiser&) = delete;

    // first + "_" + second + "_" + suffix.
    static std::string MakeItemName(int first, int second, const std::string& suffix);

    void Publish();
    void OnInterlockListChanged();

private:
    friend std::vector<JoystickInterlockInfo> MakeJoystickInterlockInfos(JoystickAdvertiser& advertiser, bool create);

    std::shared_ptr<CoreData::Datum<std::vector<JoystickInterlockInfo>>> m_List;
    std::list<std::shared_ptr<JoystickModule>> m_Modules;
    std::map<std::string, std::shared_ptr<CoreData::Datum<int>>> m_InterlockTimes;
    CANOpenNetwork m_Network;
};

// Walks the adjustable joysticks in module order, then joystick order. With create set
// it binds each one's interlock-time item and returns nothing; otherwise it returns one
// entry per joystick with the low byte of its time and no wink.
std::vector<JoystickInterlockInfo> MakeJoystickInterlockInfos(JoystickAdvertiser& advertiser, bool create);
