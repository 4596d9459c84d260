// Which known security products the machine has, as decimal digit flags
// (one digit per product, so the number is a sum of distinct powers of
// ten), kept as REG_QWORD "SecuritySoftwareType" under the product key in
// HKEY_LOCAL_MACHINE so that every process of the platform reads it
// cheaply. Only the store's process ("DurarorEdava" in its file name)
// detects; the others read what it stored.
//
// A detection whose query failed stores nothing: the number of the last
// successful detection stays (a failed query is no proof that the products
// are gone).
//
// Threads: GetSecuritySoftwareType may be called from any thread; the
// detection runs once per process on a detached thread of its own.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The fragments of the products' display names and their codes, in the
// order they are tried.
const std::vector<std::pair<std::wstring, std::int32_t>>& SecuritySoftwareCodeTable();

// The sum of the codes of the names (a product counted once; a name counts
// for its first matching row only).
std::uint64_t SecuritySoftwareCodeOf(const std::vector<std::wstring>& display_names);

// The stored number; 0 while none is stored. Starts the detection in the
// store's process.
std::int32_t GetSecuritySoftwareType();
// Detects and stores the number; false (nothing stored) when the query
// failed.
bool DetectSecuritySoftware();
