#pragma once

#include "CAN/CanMessage.h"

// The NMT commands of the CANopen master: identifier 0, data[0] the command, data[1]
// the node (0 = every node).
namespace NMT {

const unsigned char StartRemoteNode = 0x01;
const unsigned char ResetNode = 0x81;
const unsigned char ResetCommunication = 0x82;

CanMessage CommandFrame(unsigned char command, unsigned char nodeId);
inline CanMessage ResetNodeFrame(unsigned char nodeId) { return CommandFrame(ResetNode, nodeId); }

// Heartbeat identifiers 0x700 + node id and the states a heartbeat carries in data[0].
const unsigned HeartbeatBase = 0x700;
const unsigned char BootUp = 0x00;
const unsigned char Operational = 0x05;
const unsigned char PreOperational = 0x7F;

} // namespace NMT
