#pragma once

#include "CAN/CanMessage.h"

#include <string>

// What the SDO transfers of one node share: the identifiers, the request head and the
// text that names a transfer in log lines.
namespace SDO {

const unsigned RequestBase = 0x600;
const unsigned ResponseBase = 0x580;
const unsigned char ServerAbort = 0x80;

// {0x600 + node: command, index bits 15..8, index bits 7..0, sub-index, 0 0 0 0}.
CanMessage Request(unsigned char nodeId, unsigned char command, unsigned short index, unsigned char subIndex);
// Whether the frame is an answer of the node about the object: identifier, index
// bytes and sub-index as sent.
bool AnswersObject(const CanMessage& frame, unsigned char nodeId, unsigned short index, unsigned char subIndex);
// "(Node = 9; Index = 1f51)": the node in decimal, the index in lower-case hexadecimal.
std::string Describe(unsigned char nodeId, unsigned short index);

} // namespace SDO
