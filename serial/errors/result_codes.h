// The result codes the serial layer's own code returns or raises, one name each. A result code is
// 0, or a count, on success and negative on failure; a system error number is positive and is
// never one of these. The messages of every code are in error_messages.cpp and the exception class
// each raises is in check_result_code.cpp: those two tables are the catalogue, by number.
#pragma once
#include <cstdint>

// The general input/output codes (a system error number, negated).
inline constexpr int32_t ecFileNotFound = -2;
inline constexpr int32_t ecPathNotFound = -3;
inline constexpr int32_t ecAccessDenied = -5;
inline constexpr int32_t ecOutOfMemory = -8;

// A device layer's reader, writer and status threads end with these, shared by every layer.
inline constexpr int32_t ecDeviceWriteError = -160;
inline constexpr int32_t ecDeviceReadError = -161;
inline constexpr int32_t ecNoMemory = -13868;

// Calls and arguments.
inline constexpr int32_t ecBadArgument = -1002;
inline constexpr int32_t ecPortNotAssigned = -1005;

// Opening and the open state.
inline constexpr int32_t ecBadId = -2001;
inline constexpr int32_t ecCommNotOpen = -2007;
inline constexpr int32_t ecAlreadyOpen = -2008;
inline constexpr int32_t ecNoPortSelected = -2011;
inline constexpr int32_t ecNullApi = -3001;

// The dispatcher's buffers.
inline constexpr int32_t ecPutBlockFail = -3004;
inline constexpr int32_t ecOutputBufferTooSmall = -3006;
inline constexpr int32_t ecBufferIsEmpty = -3007;

// Triggers.
inline constexpr int32_t ecNoMoreTriggers = -5001;
inline constexpr int32_t ecTriggerTooLong = -5002;
inline constexpr int32_t ecBadTriggerHandle = -5003;

// A packet's settings that cannot frame anything.
inline constexpr int32_t ecStartStringEmpty = -5501;
inline constexpr int32_t ecPacketSizeBelowStartString = -5502;
inline constexpr int32_t ecNoEndCondition = -5503;
inline constexpr int32_t ecEndStringEmpty = -5504;
inline constexpr int32_t ecPacketSizeZero = -5505;
