/*
 * Header-only name constants; inline lets every including file share one object.
 */
#pragma once

namespace Dunvane::ProductInfo
{
inline constexpr const char* productName = "Dunvane";
inline constexpr const char* makerName = "TAVREL";
} // namespace Dunvane::ProductInfo
