#pragma once

// The desktop's light or dark appearance as the theme follows it; unspecified when the
// desktop states no preference or cannot be asked.
enum class InterfaceStyle { unspecified, light, dark };
