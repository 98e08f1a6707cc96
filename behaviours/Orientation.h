#pragma once

// Movement orientations of a joystick function, and the two directions of a switch
// (Forward and Backward); their configuration texts are "Forward", "Backward", "Left",
// "Right", "LeftTwist" and "RightTwist".
enum class Orientation : int { Forward = 0, Backward = 1, Left = 2, Right = 3, LeftTwist = 4, RightTwist = 5 };
