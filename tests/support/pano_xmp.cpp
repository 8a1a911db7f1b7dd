/*
 * Formats a panorama pose, and optionally its crop placement, as a run of GPano attributes without
 * any surrounding XML.
 */
#include "support/pano_xmp.h"

QString gpano_attributes(double pitch, double roll, const PanoPlacement* placement) {
    QString x = QStringLiteral("GPano:PosePitchDegrees=\"%1\" GPano:PoseRollDegrees=\"%2\" ").arg(pitch).arg(roll);
    // The pose text ends in a space, so these attributes can be appended directly; a null
    // placement returns the pose alone.
    if (placement)
        x += QStringLiteral(
                 "GPano:FullPanoWidthPixels=\"%1\" GPano:FullPanoHeightPixels=\"%2\" "
                 "GPano:CroppedAreaImageWidthPixels=\"%3\" GPano:CroppedAreaImageHeightPixels=\"%4\" "
                 "GPano:CroppedAreaLeftPixels=\"%5\" GPano:CroppedAreaTopPixels=\"%6\"")
                 .arg(placement->full_width)
                 .arg(placement->full_height)
                 .arg(placement->width)
                 .arg(placement->height)
                 .arg(placement->left)
                 .arg(placement->top);
    return x;
}
