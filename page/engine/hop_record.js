// A hop as the engine hands it to the page: a record of HOP_FIELDS doubles, written by
// page/wasm_exports.cpp (detector_push) in this order and read here alone.
export const HOP_RECORD = {
  index: 0, // the sample that completed the hop, within the pushed block
  hasPitch: 1, // 1 or 0
  frequencyHz: 2,
  confidence: 3,
  rms: 4,
  integerPath: 5, // 1 when the window took the engine's exact integer path
};
export const HOP_FIELDS = 6;

// The hop result of the record at offset r.
export function hopFromRecord(records, r) {
  return {
    hasPitch: records[r + HOP_RECORD.hasPitch] !== 0,
    frequencyHz: records[r + HOP_RECORD.frequencyHz],
    confidence: records[r + HOP_RECORD.confidence],
    rms: records[r + HOP_RECORD.rms],
  };
}
