#pragma once

#include <map>
#include <string>

// The item-name stem of each spreading output kind, by output usage code, as the
// output chains name their items: stem + "OutputDC" (the kind's duty) and
// stem + "ChainIn" (the kind's chained input). The usages Joystick (10), OnOff (11)
// and Switch (17) have no stem.
inline const std::map<int, std::string>& ChainStems()
{
    static const std::map<int, std::string> stems{
        {1, "AntiIce"},      {2, "AugerForward"}, {3, "AugerReverse"}, {4, "CrossAuger1"}, {5, "CrossAuger2"},
        {6, "CrossAuger3"},  {7, "CrossAuger4"},  {8, "Direct"},       {9, "DustControl"}, {12, "Prewet"},
        {13, "Spinner1"},    {14, "Spinner2"},    {15, "Spinner3"},    {16, "Spinner4"},   {18, "Herbicide"},
        {19, "TP_Auger"},    {20, "TP_Spinner"},  {21, "TP_Prewet"},   {22, "TP_Direct"},
    };
    return stems;
}
