// Element lookup and the few changes that several panels make to their elements.

export const byId = (id) => document.getElementById(id);

// Swaps a button's style class and its label; the label is the text after its icon, which stays.
export function restyleButton(button, fromClass, toClass, label) {
  button.classList.remove(fromClass);
  button.classList.add(toClass);
  button.lastChild.textContent = label;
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
