/*
 * Gives renderers that need no closing step an empty one.
 */
#include "ui/editors/VideoRenderer.h"

VideoRenderer::~VideoRenderer() = default;

void VideoRenderer::finish()
{
}
