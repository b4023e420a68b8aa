// Element lookup and the few changes that several panels make to their elements.

export const byId = (id) => document.getElementById(id);

// A button's label is the text after its icon; the icon stays.
export function setButtonLabel(button, text) {
  button.lastChild.textContent = text;
}

// The sentence parts that count notes: "1 note", "2 notes".
export function countNotes(count) {
  return `${count} note${count === 1 ? '' : 's'}`;
}

// A positive value with one decimal, an exact half upward (toFixed rounds the exact binary value
// and takes the larger neighbour on a tie).
export function oneDecimal(value) {
  return value.toFixed(1);
}
