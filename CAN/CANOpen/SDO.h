#pragma once

#include "CAN/CanMessage.h"

#include <cstdint>
#include <string>

// What the SDO transfers of one node share: the identifiers, the request head and the
// text that names a transfer in log lines.
namespace SDO {

const unsigned RequestBase = 0x600;
const unsigned ResponseBase = 0x580;
const unsigned char ServerAbort = 0x80;

// Abort codes (CiA 301) this side gives a block transfer it ends itself.
const std::uint32_t AbortBlockSizeInvalid = 0x05040002;
const std::uint32_t AbortCrcError = 0x05040004;
const std::uint32_t AbortOutOfMemory = 0x05040005;

// {0x600 + node: command, index bits 15..8, index bits 7..0, sub-index, 0 0 0 0}.
CanMessage Request(unsigned char nodeId, unsigned char command, unsigned short index, unsigned char subIndex);
// Whether the frame is an answer of the node about the object: identifier, index
// bytes and sub-index as sent.
bool AnswersObject(const CanMessage& frame, unsigned char nodeId, unsigned short index, unsigned char subIndex);
// The abort code of an abort frame (0x80): data[4..7], least significant byte first.
std::uint32_t AbortCode(const CanMessage& frame);
// "(Node = 9; Index = 1f51)": the node in decimal, the index in lower-case hexadecimal.
std::string Describe(unsigned char nodeId, unsigned short index);

} // namespace SDO
