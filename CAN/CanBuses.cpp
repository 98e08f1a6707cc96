/*
 * Each bus is created on its first request and cached; if construction throws, the member stays
 * empty and the next call tries again.
 */
#include "CAN/CanBuses.h"

#include "CAN/LinCAN.h"
#include "kit/Settings.h"

#include <string>

namespace {

std::shared_ptr<LinCAN> Opened(std::shared_ptr<LinCAN>& bus, const std::string& device)
{
    if (!bus)
        bus = std::make_shared<LinCAN>(device);
    return bus;
}

} // namespace

std::shared_ptr<LinCAN> CanBuses::Can0() { return Opened(m_Can0, kit::Settings::Can0()); }

std::shared_ptr<LinCAN> CanBuses::Can1() { return Opened(m_Can1, kit::Settings::Can1()); }
