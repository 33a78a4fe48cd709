#pragma once

namespace ritmora {

// The page zoom the window's zoom keys step through; 1 is the size the desktop's own text scale
// gives, which the engine applies beneath this factor.
inline constexpr double kDefaultZoom = 1.0;

// The next level up or down from `current`, which may lie between levels (a zoom set some other
// way); at either end the level stays where it is.
double zoomedIn(double current);
double zoomedOut(double current);

}  // namespace ritmora
