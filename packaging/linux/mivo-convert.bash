# bash completion for mivo-convert: its options as its --help lists them, a folder after -o, the
# names --key, --scale, --tempo, --meter and --quantize take, and audio files for its arguments.

_mivo_convert() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    -o)
      _filedir -d
      return
      ;;
    --sensitivity | --gate | --transpose | --channel | --fixed-velocity | --lowest | --pitch-bend | --threads | --strength)
      return  # a number: nothing to offer
      ;;
    --key)
      COMPREPLY=($(compgen -W 'C C# Db D D# Eb E F F# Gb G G# Ab A A# Bb B' -- "$cur"))
      return
      ;;
    --scale)
      COMPREPLY=($(compgen -W 'chromatic major minor harmonic-minor pentatonic-major pentatonic-minor blues' -- "$cur"))
      return
      ;;
    --tempo)
      COMPREPLY=($(compgen -W 'auto' -- "$cur"))
      return
      ;;
    --meter)
      COMPREPLY=($(compgen -W '2/4 3/4 4/4 6/8' -- "$cur"))
      return
      ;;
    --quantize)
      COMPREPLY=($(compgen -W '1/4 1/8 1/16 1/32 1/8T 1/16T' -- "$cur"))
      return
      ;;
    -h | --help | -V | --version)
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi
  # What libsndfile reads, by the extensions people give such files.
  _filedir '@(wav|wave|flac|ogg|oga|opus|mp3|aif|aiff|aifc|au|snd|caf|w64|rf64|voc|sf|ircam|paf|svx|nist|sph|mat|pvf|xi|htk|sds|avr|wve|mpc)'
} &&
  complete -F _mivo_convert mivo-convert
