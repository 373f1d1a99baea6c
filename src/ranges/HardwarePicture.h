#pragma once

#include "RangeTables.h"

#include <array>

namespace zx {

// Geometry of the SW1 and JP6 pictures in the General group, in pixels.
inline constexpr int SwitchPositions = 6;
inline constexpr int LeverTopUp = 29;         // lever in the upper half of its slot: switch on
inline constexpr int LeverTopDown = 39;       // lower half: switch off
inline constexpr int JumperLeftCurrent = 191; // bar over pins 1 and 2: "mA" output
inline constexpr int JumperLeftVoltage = 224; // bar over pins 2 and 3: "V" output

// Top edge of the lever of SW1 position 1..6 for an input range; a code outside the table or a
// position outside 1..6 leaves the lever down.
constexpr int LeverTop(int rangeCode, int position) {
    const IRange* range = FindInputRange(rangeCode);
    if (range == nullptr || position < 1 || position > SwitchPositions) {
        return LeverTopDown;
    }
    return range->SwitchPattern[static_cast<std::size_t>(position - 1)] == '1' ? LeverTopUp
                                                                               : LeverTopDown;
}

// Left edge of the JP6 jumper bar for an output range; the voltage position unless the range
// is a current range.
constexpr int JumperLeft(int outputRangeCode) {
    const ORange* range = FindOutputRange(outputRangeCode);
    return range != nullptr && range->UnitText == "mA" ? JumperLeftCurrent : JumperLeftVoltage;
}

// The SW1 and JP6 pictures of the General group, part by part in the group's pixels and in
// drawing order: one description that the window builds its shapes from and a certificate
// draws, so that both show a technician the same switch.
enum class PartShape { Rect, Circle, Text };
enum class PartRole {
    Body,    // the picture itself, which names every position
    Caption, // "SW1", "JP6" beside it
    Slot,    // a lever's slot
    Lever,   // placed by LeverTop
    Number,  // a lever's number, a pin pair's unit
    Pin,
    Jumper // placed by JumperLeft
};
struct PicturePart {
    const char* Name;
    PartShape Shape;
    PartRole Role;
    int Left;
    int Top;
    int Width;
    int Height;
    const char* Text; // a text part's text
    const char* Fill; // a shape's fill: "white", "red", "black"
    int Position;     // a lever's position on SW1, 1..6
};

inline constexpr auto Sw1Picture = std::to_array<PicturePart>({
    {"sw1", PartShape::Rect, PartRole::Body, 38, 23, 96, 45, "", "white", 0},
    {"Shape2", PartShape::Rect, PartRole::Slot, 44, 29, 9, 21, "", "white", 0},
    {"sw11", PartShape::Rect, PartRole::Lever, 44, 39, 9, 11, "", "red", 1},
    {"Shape4", PartShape::Rect, PartRole::Slot, 59, 29, 9, 21, "", "white", 0},
    {"sw12", PartShape::Rect, PartRole::Lever, 59, 39, 9, 11, "", "red", 2},
    {"Shape6", PartShape::Rect, PartRole::Slot, 74, 29, 9, 21, "", "white", 0},
    {"sw13", PartShape::Rect, PartRole::Lever, 74, 39, 9, 11, "", "red", 3},
    {"Shape8", PartShape::Rect, PartRole::Slot, 89, 29, 9, 21, "", "white", 0},
    {"sw14", PartShape::Rect, PartRole::Lever, 89, 39, 9, 11, "", "red", 4},
    {"Shape10", PartShape::Rect, PartRole::Slot, 104, 29, 9, 21, "", "white", 0},
    {"sw15", PartShape::Rect, PartRole::Lever, 104, 39, 9, 11, "", "red", 5},
    {"Shape12", PartShape::Rect, PartRole::Slot, 119, 29, 9, 21, "", "white", 0},
    {"sw16", PartShape::Rect, PartRole::Lever, 119, 39, 9, 11, "", "red", 6},
    {"lblDipSwitch", PartShape::Text, PartRole::Caption, 11, 37, 24, 13, "SW1", "", 0},
    {"lblSW11", PartShape::Text, PartRole::Number, 45, 52, 6, 13, "1", "", 0},
    {"lblSW12", PartShape::Text, PartRole::Number, 60, 52, 6, 13, "2", "", 0},
    {"lblSW13", PartShape::Text, PartRole::Number, 75, 52, 6, 13, "3", "", 0},
    {"lblSW14", PartShape::Text, PartRole::Number, 90, 52, 6, 13, "4", "", 0},
    {"lblSW15", PartShape::Text, PartRole::Number, 105, 52, 6, 13, "5", "", 0},
    {"lblSW16", PartShape::Text, PartRole::Number, 120, 52, 6, 13, "6", "", 0},
});

inline constexpr auto Jp6Picture = std::to_array<PicturePart>({
    {"Shape1", PartShape::Rect, PartRole::Body, 176, 24, 99, 45, "", "white", 0},
    {"lblJP6", PartShape::Text, PartRole::Caption, 155, 39, 18, 13, "JP6", "", 0},
    {"Shape3", PartShape::Circle, PartRole::Pin, 186, 40, 12, 12, "", "red", 0},
    {"Shape5", PartShape::Circle, PartRole::Pin, 218, 40, 12, 12, "", "red", 0},
    {"Shape7", PartShape::Circle, PartRole::Pin, 250, 40, 12, 12, "", "red", 0},
    {"lblmA", PartShape::Text, PartRole::Number, 199, 52, 15, 13, "mA", "", 0},
    {"lblV", PartShape::Text, PartRole::Number, 236, 52, 7, 13, "V", "", 0},
    {"OutJumper", PartShape::Rect, PartRole::Jumper, 224, 44, 33, 4, "", "black", 0},
});

// A part where it stands for the ranges: SW1's levers as the input range needs them, JP6's
// jumper as the output range needs it.
constexpr PicturePart Placed(PicturePart part, int inputRange, int outputRange) {
    if (part.Role == PartRole::Lever) {
        part.Top = LeverTop(inputRange, part.Position);
    } else if (part.Role == PartRole::Jumper) {
        part.Left = JumperLeft(outputRange);
    }
    return part;
}

} // namespace zx
