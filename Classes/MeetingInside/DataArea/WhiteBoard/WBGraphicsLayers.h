// The layers a whiteboard page shows for its graphic objects (Classes/records/WhiteBoardRecords.h):
// one operation per drawable class, each making a new layer that the caller owns and adds to
// its view, and the shared helpers they are built from. Coordinates are page units; points are
// the records' "{x, y}" texts, a text that does not parse reading (0, 0).
//
// Bad input gives no layer (nullptr) and one log line: an object with no points, or with a
// coordinate that is not a number or lies beyond kMaxCoordinate. Types 9, 11, 12 and 13 (hand,
// point, line and plane records) have no drawing operation; layerForObject answers nullptr.
//
// Pictures are read from {whiteboard folder}/{registry form of the file GUID}/{file name}; a GUID
// or name that does not name a plain file or folder there ("..", a path separator, empty) is
// refused with a log line, and the picture layer then shows nothing.
//
// Pure apart from the picture's file read; any thread (the layers made are not yet attached to
// a window). The main screen's scale and bounds are read for texts and pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Classes/records/WhiteBoardRecords.h"
#include "platform/quartz/Layer.h"
#include "platform/quartz/Path.h"
#include "platform/quartz/TextLayer.h"

namespace WBGraphicsLayers {

using PointTexts = std::vector<std::string>;

// Coordinates beyond this (either sign) are taken as corrupt.
constexpr double kMaxCoordinate = 1.0e6;
// Whether every point parses to finite coordinates within kMaxCoordinate.
bool pointsAreSane(const PointTexts& points);

// The dash pattern of a line style at a width: nullopt for 0 (solid); 1 [3w, w]; 2 [w, w];
// 3 [3w, w, w, w]; 4 [3w, w, w, w, w, w]; an empty pattern for any other style. Computed in
// single precision, as the component does.
std::optional<std::vector<float>> strokeStyle(int64_t style, double lineWidth);
// Fill mode 0 clears the fill (outline only), 2 clears the stroke (fill only); others keep both.
void fillMode(int64_t mode, zmplatform::CAShapeLayer& layer);
// The polyline through the points (an empty path for none).
zmplatform::UIBezierPath createBezierPath(const PointTexts& points);
// Up to 3 points the polyline; more: the first and last pieces straight, every inner piece a
// uniform Catmull-Rom curve of 8 intermediate points.
zmplatform::UIBezierPath smoothedPath(const PointTexts& points);
// The box of the points. The minima start at the largest double and the maxima at 0, so
// negative points are measured against a maximum of at least 0, and no points give the origin
// (largest double, largest double) with a negative size.
zmplatform::CGRect rectWithPointsArr(const PointTexts& points);

// The line family: shape layers with the object's width, colour and dash pattern.
std::shared_ptr<zmplatform::CAShapeLayer> drawBeeLine(const WBLineGraphics& obj);
std::shared_ptr<zmplatform::CAShapeLayer> drawArrowLine(const WBLineGraphics& obj);
// The head beyond the arrow's last point: a triangle 2 points wide whose tip lies 2 points past
// the end; an empty shape layer (no path) when the first and last points coincide.
std::shared_ptr<zmplatform::CAShapeLayer> drawArrow(const WBLineGraphics& obj);
std::shared_ptr<zmplatform::CAShapeLayer> drawPencil(const WBLineGraphics& obj);
// As drawPencil with the colour at alpha 0.5.
std::shared_ptr<zmplatform::CAShapeLayer> drawMaskPencil(const WBLineGraphics& obj);
std::shared_ptr<zmplatform::CAShapeLayer> drawRect(const WBPlaneGraphics& obj);
std::shared_ptr<zmplatform::CAShapeLayer> drawRoundRect(const WBPlaneGraphics& obj);
std::shared_ptr<zmplatform::CAShapeLayer> drawEllipse(const WBPlaneGraphics& obj);
// A text layer over the points' box; the font size is |fontHeight| pixels at 96 dpi in points;
// bold above weight 400, italic when asked (italic wins over bold).
std::shared_ptr<zmplatform::CATextLayer> drawText(const WBTextGraphics& obj);
// The picture stretched over the points' box, shrunk once to at most twice the box's shorter
// side in pixels, the screen's larger pixel side and 3000 pixels; no contents when the file is
// missing, refused or does not decode.
zmplatform::CALayerRef drawPicture(const WBPictureGraphics& obj);

// The layer the canvas shows for an object, chosen by its type number: an arrow is its line
// layer with the head as a sublayer. nullptr for types without a drawing operation, a record
// whose class does not fit its type, and bad input.
zmplatform::CALayerRef layerForObject(const WBGraphicsObj& obj);

// Whether text names a plain file or folder inside a folder: not empty, not "." or "..", no
// path separator and no NUL.
bool isPlainName(const std::string& text);
// The picture's file: {root}/{registry GUID}/{name}; nullopt when the folder does not exist or
// the GUID or name is refused (logged).
std::optional<std::string> pictureFilePath(const WBPictureGraphics& obj);

}  // namespace WBGraphicsLayers
