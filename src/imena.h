// The fixed names the client, its helper and WireGuard share.
#pragma once

inline constexpr char имяТуннеля[] = "zelk";
inline constexpr char службаТуннеля[] = "WireGuardTunnel$zelk";
inline constexpr char службаПомощника[] = "ZELKPomoshchnik";
// The helper's named pipe.
inline constexpr wchar_t имяКанала[] = L"\\\\.\\pipe\\zelk-pomoshchnik";
