// How a conversion cuts its mono mix. The tracker takes the hops chunk by chunk, CHUNK_SIZE
// samples at a time, in file order; each chunk that completes a hop has a stretch for a worker to
// analyse: from the start of the window of its first hop to its end. Hop k completes at sample
// windowSize - 1 + k × hopSize, and its window is the windowSize samples up to there.
export const CHUNK_SIZE = 65536;

// Returns { chunks, stretches } for a mix of `frames` samples: chunks in order, each { start,
// end, analysis }, where start is its stretch's start, end one past its last sample, and analysis
// the index of its stretch, or -1 when the chunk completes no hop; stretches, each { start, end }.
export function chunkStretches(frames, windowSize, hopSize) {
  const chunks = [];
  const stretches = [];
  for (let pos = 0; pos === 0 || pos < frames; pos += CHUNK_SIZE) {
    const end = Math.min(pos + CHUNK_SIZE, frames);
    const start = Math.max(0, Math.ceil((pos - windowSize + 1) / hopSize)) * hopSize;
    const hasHops = end - start >= windowSize;
    chunks.push({ start, end, analysis: hasHops ? stretches.push({ start, end }) - 1 : -1 });
  }
  return { chunks, stretches };
}
